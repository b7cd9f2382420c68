// Run under node, a program of the browser build sees the host's environment as a native one
// does (the tests point IRONCOVER_DATA_DIR away from the player's save through it).
if (typeof process === 'object' && process.env) {
  Module['preRun'] = (Module['preRun'] || []).concat(function() {
    for (var name in process.env) ENV[name] = process.env[name];
  });
}

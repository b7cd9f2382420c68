// Run under node, a program of the browser build sees the host's environment as a native one
// does (the tests point IRONCOVER_DATA_DIR away from the player's save through it).
if (typeof process === 'object' && process.env) {
  Module['preRun'] = (Module['preRun'] || []).concat(function() {
    for (var name in process.env) ENV[name] = process.env[name];
  });
}
// The browser's key-value storage, for the browser build's tests under node (node has none): kept
// in memory, and made to refuse every call while `refuse` is set, as a private mode may.
if (typeof process === 'object' && typeof globalThis.localStorage === 'undefined') {
  const items = new Map();
  const check = () => { if (globalThis.localStorage.refuse) throw new Error('storage refused'); };
  globalThis.localStorage = {
    refuse: false,
    getItem(k) { check(); return items.has(k) ? items.get(k) : null; },
    setItem(k, v) { check(); items.set(String(k), String(v)); },
    removeItem(k) { check(); items.delete(k); },
    clear() { items.clear(); },
    key(i) { return Array.from(items.keys())[i] ?? null; },
    get length() { return items.size; },
  };
}

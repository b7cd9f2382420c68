#!/usr/bin/env python3
"""The layering check on small made-up trees: each wrong include is found with its file and line,
and the includes the layering allows pass. The real tree is checked by the LayeringCheck test."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                      'check-layering')


def run(files):
    """Writes `files` (path: text) into a fresh tree and checks it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {'engine/scene/world.h': '', **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True,
                              text=True)
        return done.returncode, done.stdout


class LayeringTest(unittest.TestCase):
    def test_wrong_includes_fail_with_file_line_and_rule(self):
        cases = [
            ('engine includes a game folder', 'engine/scene/a.cpp', '#include "core/utils.h"\n',
             'engine/ is the platform layer'),
            ('engine includes app', 'engine/ui/a.h', '#include "app/sim/sim.h"\n',
             'engine/ is the platform layer'),
            ('engine reaches a game folder by a relative path', 'engine/scene/a.cpp',
             '#include "../../core/utils.h"\n', 'engine/ is the platform layer'),
            ('engine includes a game folder in angle brackets', 'engine/gfx/a.cpp',
             '#include <hud/fader.h>\n', 'engine/ is the platform layer'),
            ('the scene includes a system above it', 'engine/scene/a.cpp',
             '#include "engine/physics/physics.h"\n',
             'engine/scene/ stands below engine/physics/'),
            ('the platform includes the scene it stands under', 'engine/platform/a.h',
             '#include "engine/scene/log.h"\n', 'engine/platform/ stands below engine/scene/'),
            ('widgets include what moves them', 'engine/ui/a.cpp',
             '#include "engine/motion/tween.h"\n', 'engine/ui/ stands below engine/motion/'),
            ('a system includes the drawing', 'engine/services/a.cpp',
             '#include "engine/gfx/shader.h"\n', 'engine/services/ stands below engine/gfx/'),
            ('the crossing holds for its own pair only', 'engine/scene/world.h',
             '#include "engine/physics/physics.h"\n',
             'engine/scene/ stands below engine/physics/'),
            ('an engine file names a file of no system', 'engine/motion/a.cpp',
             '#include "engine/stray.h"\n', 'names no file of an engine system folder'),
            ('core includes another game folder', 'core/a.cpp', '#include "level/patch.h"\n',
             'core/ is what the game folders stand on'),
            ('game code includes app', 'hud/a.cpp', '#include "app/sim/sim.h"\n',
             'includes nothing of app/'),
            ('a game header includes another game folder', 'level/a.h',
             '#  include "enemies/car.h"\n', 'a header of level/'),
        ]
        for name, path, text, why in cases:
            with self.subTest(name):
                # The wrong include sits on the third line, after lines the rules allow.
                code, out = run({path: '#pragma once\n#include <vector>\n' + text})
                self.assertEqual(code, 1, out)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn(f'{path}:3: includes ', out)
                self.assertIn(why, out)

    def test_engine_files_outside_a_system_folder_fail(self):
        for path in ('engine/a.cpp', 'engine/net/a.h', 'engine/scene/deeper/a.h'):
            with self.subTest(path):
                code, out = run({path: '#include <vector>\n'})
                self.assertEqual(code, 1, out)
                self.assertEqual(out, f'{path}: sits in no system folder of engine/ (platform/ '
                                 'scene/ physics/ audio/ ui/ motion/ services/ gfx/)\n')

    def test_allowed_includes_pass(self):
        code, out = run({
            'engine/gfx/shader.cpp': '#include "engine/scene/world.h"\n'
                                     '#include "engine/gfx/shader.h"\n'
                                     '#include "engine/motion/particles.h"\n',
            'engine/gfx/shader.h': '#include <glm/glm.hpp>\n',
            'engine/scene/a.cpp': '#include "engine/scene/world.h"\n#include <nlohmann/json.hpp>\n'
                                  '#include "engine/platform/platform.h"\n'
                                  '// #include "core/utils.h" is only a comment\n'
                                  '// #include "engine/gfx/shader.h" neither\n',
            # A system leans on any below it, not only on the scene.
            'engine/motion/tween.cpp': '#include "engine/ui/ui.h"\n'
                                       '#include "engine/physics/physics.h"\n',
            'engine/services/ads.cpp': '#include "engine/ui/overlay.h"\n'
                                       '#include "engine/services/sdk_worker.h"\n',
            # The engine's crossing the check knows of.
            'engine/scene/world.cpp': '#include "engine/physics/physics.h"\n',
            'core/utils.cpp': '#include "core/utils.h"\n#include "engine/scene/world.h"\n',
            'core/utils.h': '',
            # Sources may find their peers in any game folder.
            'level/a.cpp': '#include "enemies/car.h"\n#include "core/utils.h"\n',
            'level/a.h': '#include "level/b.h"\n#include "engine/scene/world.h"\n#include "b.h"\n',
            'level/b.h': '',
            # The crossing the check knows of.
            'level/survival_waves.h': '#include "enemies/enemy_type.h"\n',
            'app/sim/sim.cpp': '#include "hud/fader.h"\n#include "app/sim/sim.h"\n',
        })
        self.assertEqual((code, out), (0, ''))

    def test_a_tree_without_engine_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            done = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True,
                                  text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn('has no engine/ folder', done.stderr)


if __name__ == '__main__':
    unittest.main()

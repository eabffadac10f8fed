"""scripts/check-layers on small source trees: what it lets through and what it stops."""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-layers")
loader = importlib.machinery.SourceFileLoader("check_layers", SCRIPT)
spec = importlib.util.spec_from_loader("check_layers", loader)
check_layers = importlib.util.module_from_spec(spec)
loader.exec_module(check_layers)


def tree(files):
    """A src/ folder holding `files` (path -> text); the headers included exist as empty files."""
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


HEADERS = ["platform/world.h", "platform/physics_internal.h", "rules/match_rules.h", "match/piece.h",
           "strikers/laser.h", "flow/uim.h", "online/net_sync.h", "levels/game_levels.h",
           "server/room_server.h", "demo/auto_player.h"]


class CheckLayers(unittest.TestCase):
    def run_on(self, path, include):
        files = {h: "" for h in HEADERS}
        files[path] = f'#include "{include}"\n#include <vector>\n'
        return check_layers.check(tree(files))

    def test_includes_down_or_across_a_layer_pass(self):
        for path, include in [("match/piece.cpp", "rules/match_rules.h"), ("match/piece.cpp", "strikers/laser.h"),
                              ("flow/uim.cpp", "match/piece.h"), ("levels/x.cpp", "online/net_sync.h"),
                              ("app/main.cpp", "server/room_server.h"), ("server/x.cpp", "platform/world.h"),
                              ("platform/physics.cpp", "platform/physics_internal.h"),
                              ("match/piece.cpp", "match/not_a_file_here.h")]:
            with self.subTest(path=path, include=include):
                self.assertEqual(self.run_on(path, include), [])

    def test_includes_up_a_layer_or_into_a_private_header_fail(self):
        for path, include, why in [("match/piece.cpp", "flow/uim.h", "match includes flow, a higher layer"),
                                   ("rules/r.h", "match/piece.h", "rules includes match, a higher layer"),
                                   ("platform/x.cpp", "rules/match_rules.h", "platform includes rules"),
                                   ("levels/x.cpp", "demo/auto_player.h", "levels includes demo"),
                                   ("online/x.cpp", "server/room_server.h", "online includes server"),
                                   ("server/x.cpp", "match/piece.h", "server includes match"),
                                   ("flow/uim.cpp", "platform/physics_internal.h", "private to src/platform")]:
            with self.subTest(path=path, include=include):
                bad = self.run_on(path, include)
                self.assertEqual(len(bad), 1, bad)
                self.assertIn(f"src/{path}:1:", bad[0])
                self.assertIn(why, bad[0])

    def test_a_folder_outside_the_layers_is_reported(self):
        bad = self.run_on("newfolder/x.cpp", "match/piece.h")
        self.assertEqual(len(bad), 1)
        self.assertIn("no layer", bad[0])


if __name__ == "__main__":
    sys.exit(unittest.main())

#!/usr/bin/env python3
"""The Python example's command line, run as a user runs it: `ardune_example.py [SECONDS]`, as
the other examples take it, `ardune_example.py --devices` or `ardune_example.py --apps`. Each case runs a scratch copy of the script in a Python of its own and
checks its exit status, its stdout and its stderr.

    python3 examples/python/test_arguments.py

This runs where there is no Windows Python: Python elsewhere has no ctypes.WINFUNCTYPE, which
only the type of the example's window procedure uses, so CFUNCTYPE stands in for it. The copy has
no Ardune.dll beside it, so a command line that is right gets as far as loading the DLL and ends
with status 1, naming the DLL beside the script: never with the status of a wrong command line.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

EXAMPLE = pathlib.Path(__file__).resolve().parent / "ardune_example.py"
USAGE = ("usage: ardune_example.py [SECONDS], 1 to 3600, ardune_example.py --devices or "
         "ardune_example.py --apps")
RUNNER = ("import ctypes, runpy, sys\n"
          "ctypes.WINFUNCTYPE = getattr(ctypes, 'WINFUNCTYPE', ctypes.CFUNCTYPE)\n"
          "script = sys.argv.pop(1)\n"
          "sys.argv[0] = script\n"
          "runpy.run_path(script, run_name='__main__')\n")


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.script = os.path.join(cls.folder, "ardune_example.py")
        shutil.copy(EXAMPLE, cls.script)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def run_example(self, *arguments):
        done = subprocess.run([sys.executable, "-c", RUNNER, self.script, *arguments],
                              capture_output=True, text=True, timeout=60, cwd=self.folder)
        return done.returncode, done.stdout, done.stderr.splitlines()

    def test_wrong_command_lines_say_what_is_wrong_and_end_with_2(self):
        cases = [
            (["abc"], "'abc' is not a whole number of seconds"),
            ([""], "'' is not a whole number of seconds"),
            (["5.0"], "'5.0' is not a whole number of seconds"),
            (["-5"], "'-5' is not a whole number of seconds"),
            (["+5"], "'+5' is not a whole number of seconds"),
            ([" 5"], "' 5' is not a whole number of seconds"),
            (["1_0"], "'1_0' is not a whole number of seconds"),
            (["\u0663"], "'\u0663' is not a whole number of seconds"),
            (["0"], "0 seconds is out of range, 1 to 3600"),
            (["3601"], "3601 seconds is out of range, 1 to 3600"),
            (["99999999999999999999"], "99999999999999999999 seconds is out of range"),
            (["1", "2"], "one argument at most, SECONDS, --devices or --apps, not 2"),
            (["--devices", "5"], "one argument at most, SECONDS, --devices or --apps, not 2"),
            (["5", "--devices"], "one argument at most, SECONDS, --devices or --apps, not 2"),
            (["--device"], "'--device' is not a whole number of seconds"),
            (["--DEVICES"], "'--DEVICES' is not a whole number of seconds"),
            (["--apps", "5"], "one argument at most, SECONDS, --devices or --apps, not 2"),
            (["--devices", "--apps"], "one argument at most, SECONDS, --devices or --apps, not 2"),
            (["--app"], "'--app' is not a whole number of seconds"),
            (["--applications"], "'--applications' is not a whole number of seconds"),
            # What the example took before: a DLL's path, then the seconds.
            (["C:\\Ardune\\Ardune.dll", "10"], "one argument at most, SECONDS, --devices or --apps, not 2"),
            (["C:\\Ardune\\Ardune.dll"], "is not a whole number of seconds"),
        ]
        for arguments, reason in cases:
            with self.subTest(arguments=arguments):
                status, stdout, stderr = self.run_example(*arguments)
                self.assertEqual(status, 2, stderr)
                self.assertEqual(stdout, "")
                self.assertEqual(len(stderr), 2, stderr)
                self.assertTrue(stderr[0].startswith("ardune_example: "), stderr)
                self.assertIn(reason, stderr[0])
                self.assertEqual(stderr[1], USAGE)

    def test_right_command_lines_go_on_to_the_dll_beside_the_script(self):
        beside = os.path.join(self.folder, "Ardune.dll")
        for arguments in ([], ["1"], ["5"], ["3600"], ["0010"], ["--devices"], ["--apps"]):
            with self.subTest(arguments=arguments):
                status, stdout, stderr = self.run_example(*arguments)
                self.assertEqual(status, 1, stderr)
                self.assertEqual(stdout, "")
                self.assertEqual(len(stderr), 1, stderr)
                self.assertTrue(stderr[0].startswith("ardune_example: cannot load %s (" % beside),
                                stderr)


if __name__ == "__main__":
    unittest.main()

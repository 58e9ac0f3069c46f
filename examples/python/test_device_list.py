#!/usr/bin/env python3
"""The Python example's list of devices, read from a stand-in for Ardune_ListDevices that keeps
its contract: the first call asks for the size, a list that grew in between is asked for again
with the size it gave, and the ids are split at their NULs.

    python3 examples/python/test_device_list.py

This runs where there is no Windows Python, as test_arguments.py does: CFUNCTYPE stands in for
WINFUNCTYPE, which only the type of the example's window procedure uses.
"""

import ctypes
import importlib.util
import pathlib
import sys
import unittest

EXAMPLE = pathlib.Path(__file__).resolve().parent / "ardune_example.py"


def load_example():
    """The example as a module, leaving no byte code beside it."""
    sys.dont_write_bytecode = True
    ctypes.WINFUNCTYPE = getattr(ctypes, "WINFUNCTYPE", ctypes.CFUNCTYPE)
    spec = importlib.util.spec_from_file_location("ardune_example", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


example = load_example()


class ChangingList:
    """Ardune_ListDevices as the header has it, over the list that each call finds (the last one
    for every later call): each id followed by its NUL, then one more."""

    def __init__(self, *lists):
        self.lists = lists
        self.calls = []

    def Ardune_ListDevices(self, microphone, ids, capacity, needed):
        listed = self.lists[min(len(self.calls), len(self.lists) - 1)]
        self.calls.append((microphone, capacity))
        needed._obj.value = len(listed)
        if len(listed) > capacity:
            return 0
        ids[:len(listed)] = listed
        return 1


class DeviceList(unittest.TestCase):
    def test_the_list_is_asked_for_again_while_it_grows(self):
        cases = [
            ("one device", ["{0.0.0.00000000}.{a}\0\0"], ["{0.0.0.00000000}.{a}"], [0, 22]),
            ("ids of several lengths", ["a\0bcd\0ef\0\0"], ["a", "bcd", "ef"], [0, 10]),
            ("an empty list", ["\0"], [], [0, 1]),
            ("a device came after the size was asked", ["a\0b\0\0", "a\0b\0c\0\0"],
             ["a", "b", "c"], [0, 5, 7]),
            ("devices came twice", ["a\0\0", "a\0b\0\0", "a\0b\0c\0\0"], ["a", "b", "c"],
             [0, 3, 5, 7]),
            ("a device went after the size was asked", ["a\0b\0\0", "b\0\0"], ["b"], [0, 5]),
        ]
        for name, lists, expected, capacities in cases:
            with self.subTest(name):
                fake = ChangingList(*lists)
                self.assertEqual(example.list_devices(fake, True), expected)
                self.assertEqual(fake.calls, [(1, capacity) for capacity in capacities])

    def test_a_failure_or_a_size_that_never_fits_gives_none(self):
        class Fails:
            calls = 0

            def Ardune_ListDevices(self, microphone, ids, capacity, needed):
                self.calls += 1
                return 0

        class NeverFits(Fails):
            def Ardune_ListDevices(self, microphone, ids, capacity, needed):
                self.calls += 1
                needed._obj.value = capacity or 4
                return 0

        for fake, calls in ((Fails(), 1), (NeverFits(), 2)):
            with self.subTest(type(fake).__name__):
                self.assertIsNone(example.list_devices(fake, False))
                self.assertEqual(fake.calls, calls)


if __name__ == "__main__":
    unittest.main()

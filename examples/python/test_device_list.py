#!/usr/bin/env python3
"""The Python example's lists, read from stand-ins for the exports that keep their contracts: the
list of devices from Ardune_ListDevices (the first call asks for the size, a list that grew in
between is asked for again with the size it gave, and the ids are split at their NULs), and the
list of applications from Ardune_ListApplications (the first call asks for the number, and one
that grew in between is asked for again with room for the number it gave).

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


class ChangingApplications:
    """Ardune_ListApplications as the header has it, over the process ids that each call finds
    (the last ones for every later call)."""

    def __init__(self, *lists):
        self.lists = lists
        self.capacities = []

    def Ardune_ListApplications(self, process_ids, capacity, count):
        listed = self.lists[min(len(self.capacities), len(self.lists) - 1)]
        self.capacities.append(capacity)
        count._obj.value = len(listed)
        if len(listed) > capacity:
            return 0
        if listed:  # an empty list writes nothing, to no room at all
            process_ids[:len(listed)] = listed
        return 1


class ApplicationList(unittest.TestCase):
    def test_the_list_is_asked_for_again_while_it_grows(self):
        cases = [
            ("one application", [[4321]], [4321], [0, 1]),
            ("several", [[10, 20, 4000000000]], [10, 20, 4000000000], [0, 3]),
            ("none: the question of the number is the answer", [[]], [], [0]),
            ("one came after the number was asked", [[10], [10, 20]], [10, 20], [0, 1, 2]),
            ("some came twice", [[10], [10, 20], [10, 20, 30]], [10, 20, 30], [0, 1, 2, 3]),
            ("one went after the number was asked", [[10, 20], [20]], [20], [0, 2]),
            ("every one went after the number was asked", [[10], []], [], [0, 1]),
        ]
        for name, lists, expected, capacities in cases:
            with self.subTest(name):
                fake = ChangingApplications(*lists)
                self.assertEqual(example.list_applications(fake), expected)
                self.assertEqual(fake.capacities, capacities)

    def test_a_failure_or_a_number_that_never_fits_gives_none(self):
        class Fails:
            calls = 0

            def Ardune_ListApplications(self, process_ids, capacity, count):
                self.calls += 1
                return 0

        class NeverFits(Fails):
            def Ardune_ListApplications(self, process_ids, capacity, count):
                self.calls += 1
                count._obj.value = capacity or 2
                return 0

        for fake, calls in ((Fails(), 1), (NeverFits(), 2)):
            with self.subTest(type(fake).__name__):
                self.assertIsNone(example.list_applications(fake))
                self.assertEqual(fake.calls, calls)


if __name__ == "__main__":
    unittest.main()

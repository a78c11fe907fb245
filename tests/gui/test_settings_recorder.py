"""The settings sheet of a recorder: every page loads the device's values and a value changed on
each is what the simulated device then holds (steps in settings_sheet_gui.py)."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui  # noqa: E402

if __name__ == "__main__":
    sys.exit(settings_sheet_gui.run("recorder"))

"""Each module's documented options (as ansible-doc merges them with the common fragment) equal the
options its action plugin takes: the same names, types, defaults, choices, elements and required.

Usage: collection_options_test.py COLLECTIONS_PATH
"""

import importlib
import json
import os
import subprocess
import sys

from ansible.utils.collection_loader._collection_finder import _AnsibleCollectionFinder  # noqa: E402

COLLECTIONS = sys.argv[1]
# The collections as Ansible loads them, so that the action plugins import as they do in a play.
_AnsibleCollectionFinder(paths=[COLLECTIONS])._install()  # pylint: disable=protected-access
MODULES = ["package", "blacklist", "upgrade_time", "package_facts", "doctor", "client", "call"]
FIELDS = ["type", "default", "choices", "elements", "required"]
failures = 0
for module in MODULES:
    shown = subprocess.run(["ansible-doc", "-t", "module", "--json", "veycall.device." + module], check=True,
                           capture_output=True, text=True, env=dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS))
    documented = json.loads(shown.stdout)["veycall.device." + module]["doc"]["options"]
    plugin = importlib.import_module("ansible_collections.veycall.device.plugins.action." + module)
    options = plugin.ActionModule.taken_options()
    if sorted(documented) != sorted(options):
        print("FAIL: %s: documented %s, taken %s" % (module, sorted(documented), sorted(options)))
        failures += 1
        continue
    for name, taken in options.items():
        for field in FIELDS:
            expected = taken.get(field, False if field == "required" else None)
            given = documented[name].get(field, False if field == "required" else None)
            if expected != given:
                print("FAIL: %s: option %s: %s documented as %r, taken as %r" % (module, name, field, given, expected))
                failures += 1
if failures:
    sys.exit(1)
print("the documentation of %d modules matches the options they take" % len(MODULES))

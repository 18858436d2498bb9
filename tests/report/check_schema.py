#!/usr/bin/python3
"""Checks the JSON Schema of report definitions, docs/report.schema.json (needs python3-jsonschema).

    /usr/bin/python3 tests/report/check_schema.py REPO_ROOT [MORE.json ...]

- the schema is a valid draft 2020-12 schema;
- every report in examples/ (and each MORE.json, e.g. a file the writer wrote) is valid;
- the schema names exactly the keys the loader reads (the key names in
  src/report/uReportDefJson.cpp), no fewer and no more;
- it refuses a misspelt key, an unknown band type, a number written as text and a bad colour.
Prints one line per problem and exits 1 when there is any.

    /usr/bin/python3 tests/report/check_schema.py --verdicts REPO_ROOT FILE.json ...

prints one line per file, "valid" or "invalid", for a test to compare with the loader.
"""

import glob
import json
import os
import re
import sys

from jsonschema import Draft202012Validator


def property_names(node, out):
    if isinstance(node, dict):
        for key, value in node.items():
            if key == "properties" and isinstance(value, dict):
                out.update(value.keys())
            property_names(value, out)
    elif isinstance(node, list):
        for item in node:
            property_names(item, out)
    return out


def verdicts(root, paths):
    with open(os.path.join(root, "docs", "report.schema.json"), encoding="utf-8") as f:
        validator = Draft202012Validator(json.load(f))
    for path in paths:
        with open(path, encoding="utf-8-sig") as f:
            print("valid" if validator.is_valid(json.load(f)) else "invalid")
    return 0


def main():
    if sys.argv[1] == "--verdicts":
        return verdicts(sys.argv[2], sys.argv[3:])
    root = sys.argv[1]
    problems = []
    with open(os.path.join(root, "docs", "report.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)

    def check(path, doc):
        for error in sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path)):
            where = "/".join(str(p) for p in error.absolute_path) or "(top)"
            problems.append("%s: %s: %s" % (path, where, error.message))

    reports = sorted(glob.glob(os.path.join(root, "examples", "*.json")) +
                     glob.glob(os.path.join(root, "examples", "sub", "*.json")) +
                     glob.glob(os.path.join(root, "examples", "embed", "*.json")))
    if not reports:
        problems.append("no example reports found under %s/examples" % root)
    for path in reports + sys.argv[2:]:
        with open(path, encoding="utf-8-sig") as f:
            check(os.path.relpath(path, root) if path.startswith(root) else path, json.load(f))

    with open(os.path.join(root, "src", "report", "uReportDefJson.cpp"), encoding="utf-8") as f:
        loader_keys = set(re.findall(r'"([a-z][A-Za-z0-9]*)"', f.read()))
    # Words of the loader's messages that look like keys.
    loader_keys -= {"infinity"}
    # "$schema" is for editors only.
    schema_keys = {k for k in property_names(schema, set()) if not k.startswith("$")}
    for key in sorted(loader_keys - schema_keys):
        problems.append("the loader reads \"%s\", which the schema does not name" % key)
    for key in sorted(schema_keys - loader_keys):
        problems.append("the schema names \"%s\", which the loader does not read" % key)

    wrong = {
        "misspelt key": {"version": "2.0", "bands": [{"type": "Title", "heigth": 20}]},
        "unknown band type": {"version": "2.0", "bands": [{"type": "MasterDta"}]},
        "number as text": {"version": "2.0", "bands": [{"elements": [{"fontSize": "12"}]}]},
        "bad colour": {"version": "2.0", "bands": [{"elements": [{"textColor": "#FFF"}]}]},
        "bands in a 1.0 file": {"bands": []},
    }
    for what, doc in wrong.items():
        if validator.is_valid(doc):
            problems.append("the schema accepts a %s: %s" % (what, json.dumps(doc)))

    for p in problems:
        print(p)
    print("%d report files checked, %d keys, %d problems" % (len(reports) + len(sys.argv) - 2, len(schema_keys),
                                                              len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

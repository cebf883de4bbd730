#!/usr/bin/env python3
"""Checks the stepped parameters of a generated dsp.ttl against what the plug-in itself shows.

The Turtle is read through sordi (the real parser hosts share), as N-Triples; the reference is
the JSON that larkspur-lv2-params prints from the plug-in's own parameters. For every parameter
with scale points:
  - lv2:minimum/lv2:maximum are the plug-in's plain range and lv2:default lies within it;
  - there is one scale point per step of the parameter;
  - every scale point's value lies within minimum..maximum and is one of the step values;
  - its label is the plug-in's text for that value (for a choice, the label of value i is the
    i-th choice text).
Every parameter the plug-in reports as discrete (with 2..999 steps, as the wrapper writes them)
must have scale points, so that a file without any does not pass for lack of work.

Usage: check-scale-points.py path/to/dsp.ttl params.json
"""
import json
import os
import re
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
EPSILON = 1e-6

TERM = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[A-Za-z0-9-]+)?)'
TRIPLE = re.compile(r"^" + TERM + r"\s+" + TERM + r"\s+" + TERM + r"\s*\.\s*$")
ESCAPE = re.compile(r'\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)')
SIMPLE_ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "b": "\b", "f": "\f", '"': '"', "'": "'",
                  "\\": "\\"}


def unescape(match):
    code = match.group(1)
    if code[0] in "uU" and len(code) > 1:
        return chr(int(code[1:], 16))
    return SIMPLE_ESCAPES[code]


def term_value(term):
    if term.startswith("<"):
        return term[1:-1]
    if term.startswith('"'):
        end = term.rindex('"')
        return ESCAPE.sub(unescape, term[1:end])
    return term


def read_triples(ttl):
    base = "file://" + os.path.abspath(ttl)
    output = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", ttl, base],
                            check=True, capture_output=True, text=True, timeout=120).stdout
    graph = {}
    for line in output.splitlines():
        if not line.strip():
            continue
        match = TRIPLE.match(line)
        if not match:
            raise ValueError("cannot read sordi output line: %r" % line)
        s, p, o = (term_value(t) for t in match.groups())
        graph.setdefault(s, {}).setdefault(p, []).append(o)
    return graph


def check(ttl, reference):
    graph = read_triples(ttl)
    params = {p["id"]: p for p in reference["parameters"]}
    errors = []
    checked_points = 0
    seen = set()

    for subject, props in graph.items():
        if LV2 + "Parameter" not in props.get(RDF + "type", []):
            continue
        points = props.get(LV2 + "scalePoint", [])
        if not points:
            continue
        pid = subject.rsplit(":", 1)[-1]
        param = params.get(pid)
        if param is None:
            errors.append("%s: no such parameter in the plug-in" % subject)
            continue
        seen.add(pid)

        def one(predicate):
            values = props.get(predicate, [])
            return float(values[0]) if len(values) == 1 else None

        low, high, default = one(LV2 + "minimum"), one(LV2 + "maximum"), one(LV2 + "default")
        if low is None or high is None or abs(low - param["min"]) > EPSILON \
                or abs(high - param["max"]) > EPSILON:
            errors.append("%s: range %s..%s, the plug-in's is %s..%s"
                          % (pid, low, high, param["min"], param["max"]))
            continue
        if default is None or not low - EPSILON <= default <= high + EPSILON:
            errors.append("%s: default %s outside %s..%s" % (pid, default, low, high))

        steps = param.get("values", [])
        if len(points) != len(steps):
            errors.append("%s: %d scale points for %d steps" % (pid, len(points), len(steps)))

        labels_by_value = []
        for point in points:
            node = graph.get(point, {})
            values = node.get(RDF + "value", [])
            labels = node.get(RDFS + "label", [])
            if len(values) != 1 or len(labels) != 1:
                errors.append("%s: a scale point without one value and one label" % pid)
                continue
            value, label = float(values[0]), labels[0]
            checked_points += 1
            if not low - EPSILON <= value <= high + EPSILON:
                errors.append("%s: scale point %r = %s outside %s..%s"
                              % (pid, label, value, low, high))
                continue
            match = [s for s in steps if abs(s["value"] - value) <= EPSILON]
            if not match:
                errors.append("%s: scale point %r = %s is no step value" % (pid, label, value))
                continue
            if label != match[0]["text"]:
                errors.append("%s: value %s is labelled %r, the plug-in shows %r"
                              % (pid, value, label, match[0]["text"]))
            if "choices" in param:
                index = int(round(value))
                if index != value or label != param["choices"][index]:
                    errors.append("%s: value %s is labelled %r, choice %d is %r"
                                  % (pid, value, label, index, param["choices"][index]))
            labels_by_value.append(value)
        if len(set(labels_by_value)) != len(labels_by_value):
            errors.append("%s: two scale points share a value" % pid)

    expected = {p["id"] for p in reference["parameters"]
                if p["discrete"] and 2 <= p["steps"] < 1000}
    for pid in sorted(expected - seen):
        errors.append("%s: the plug-in's discrete parameter has no scale points" % pid)
    if not expected:
        errors.append("the plug-in reports no discrete parameter: nothing was checked")
    return errors, len(seen), checked_points


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: check-scale-points.py path/to/dsp.ttl params.json\n")
        return 2
    with open(argv[2], encoding="utf-8") as f:
        reference = json.load(f)
    errors, params, points = check(argv[1], reference)
    if errors:
        for e in errors:
            sys.stderr.write("check-scale-points: %s\n" % e)
        return 1
    print("check-scale-points: %d parameters, %d scale points in range and labelled as the "
          "plug-in shows them" % (params, points))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

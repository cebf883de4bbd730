#!/usr/bin/env python3
"""Compares the Turtle of two LV2 bundles as RDF: the statements, not the text.

Each file is read through sordi (the parser hosts share) as N-Triples. The bundles' own
addresses are replaced by a placeholder, so that two bundles in different folders compare, and
each blank node is replaced by its own sorted description, so that a port or a scale point is
known by what it says rather than by the name the parser gave it. Both sides must then hold the
same statements, file by file.

With --framework, the first bundle is the one the framework's own manifest helper writes, and
what Larkspur's Turtle writes differently on purpose is applied to it first:
  - a stepped parameter's scale points are given in the parameter's plain range (the framework
    writes step i of n as i/(n-1), while hosts and the plug-in exchange plain values);
  - the maintainer's empty foaf:homepage and foaf:mbox (<>, which resolves to dsp.ttl itself)
    are left out;
  - the event output port asks for more room (rsz:minimumSize) than the framework's: the most
    MIDI a block sends as well as a patch:Set of every parameter. Less would not do.
Anything else that differs is reported.

Usage: compare-turtle.py [--framework] REFERENCE_BUNDLE BUNDLE [FILE...]
"""
import os
import re
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
FOAF = "http://xmlns.com/foaf/0.1/"
FILES = ("manifest.ttl", "dsp.ttl", "ui.ttl")
TOLERANCE = 1e-4  # the framework prints six significant digits

TERM = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[A-Za-z0-9-]+)?)'
TRIPLE = re.compile(r"^" + TERM + r"\s+" + TERM + r"\s+" + TERM + r"\s*\.\s*$")
NUMBER = re.compile(r'^"([^"]*)"\^\^<http://www\.w3\.org/2001/XMLSchema#(integer|decimal|double)>$')


def read_triples(path, bundle):
    base = "file://" + os.path.abspath(path)
    output = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", path, base],
                            check=True, capture_output=True, text=True, timeout=120).stdout
    folder = "<file://" + os.path.abspath(bundle).rstrip("/") + "/"
    triples = []
    for line in output.splitlines():
        if not line.strip():
            continue
        match = TRIPLE.match(line)
        if not match:
            raise ValueError("%s: cannot read sordi output line %r" % (path, line))
        triples.append(tuple(t.replace(folder, "<bundle:") for t in match.groups()))
    return triples


def number(term):
    match = NUMBER.match(term)
    return float(match.group(1)) if match else None


def plain_scale_points(triples):
    """The framework's normalised scale point values, set to the parameter's plain range."""
    by_subject = {}
    for s, p, o in triples:
        by_subject.setdefault(s, {}).setdefault(p, []).append(o)
    replace = {}
    for subject, props in by_subject.items():
        points = props.get("<%sscalePoint>" % LV2, [])
        if len(points) < 2:
            continue
        low = number(props["<%sminimum>" % LV2][0])
        high = number(props["<%smaximum>" % LV2][0])
        values = sorted((number(by_subject[b]["<%svalue>" % RDF][0]), b) for b in points)
        last = len(values) - 1
        normalised = [i / last for i in range(len(values))]
        if all(abs(v - n) <= TOLERANCE for (v, _), n in zip(values, normalised)):
            for i, (_, point) in enumerate(values):
                plain = low + i * (high - low) / last
                text = str(int(round(plain))) if abs(plain - round(plain)) < 1e-6 else repr(plain)
                kind = "integer" if re.match(r"^-?\d+$", text) else "decimal"
                replace[point] = '"%s"^^<http://www.w3.org/2001/XMLSchema#%s>' % (text, kind)
    value = "<%svalue>" % RDF
    return [(s, p, replace[s] if p == value and s in replace else o) for s, p, o in triples]


def without_empty_contacts(triples, dsp_iri):
    contacts = {"<%shomepage>" % FOAF, "<%smbox>" % FOAF}
    return [t for t in triples if not (t[1] in contacts and t[2] == dsp_iri)]


RSZ_MINIMUM = "<http://lv2plug.in/ns/ext/resize-port#minimumSize>"


def output_port_room(triples):
    """The blank node of the port whose lv2:symbol is "out", and its rsz:minimumSize."""
    ports = {s for s, p, o in triples if p == "<%ssymbol>" % LV2 and o == '"out"'}
    sizes = [(s, o) for s, p, o in triples if s in ports and p == RSZ_MINIMUM]
    return sizes[0] if len(sizes) == 1 else (None, None)


def with_larger_output_room(reference, bundle_triples):
    """The framework's output port given the bundle's room, where that is no smaller."""
    port, size = output_port_room(reference)
    _, wanted = output_port_room(bundle_triples)
    if port is None or wanted is None or number(wanted) is None or number(size) is None \
            or number(wanted) < number(size):
        return reference
    return [(s, p, wanted if s == port and p == RSZ_MINIMUM else o) for s, p, o in reference]


def canonical(triples):
    """The statements about named subjects, each blank node written out as its description."""
    blank = {}
    for s, p, o in triples:
        if s.startswith("_:"):
            blank.setdefault(s, []).append((p, o))

    def term(t, depth=0):
        if not t.startswith("_:"):
            return t
        if depth > 16:
            raise ValueError("blank nodes nest too deep (a cycle?)")
        return "[ " + " ; ".join(sorted("%s %s" % (p, term(o, depth + 1))
                                       for p, o in blank.get(t, []))) + " ]"

    return sorted({"%s %s %s ." % (term(s), p, term(o)) for s, p, o in triples
                   if not s.startswith("_:")})


def compare(reference, bundle, names, framework):
    differences = 0
    for name in names:
        ref_path, path = os.path.join(reference, name), os.path.join(bundle, name)
        ref = read_triples(ref_path, reference)
        new = read_triples(path, bundle)
        if framework:
            ref = without_empty_contacts(plain_scale_points(ref), "<bundle:%s>" % name)
            ref = with_larger_output_room(ref, new)
        left, right = set(canonical(ref)), set(canonical(new))
        for line in sorted(left - right):
            print("%s: only in %s: %s" % (name, reference, line))
        for line in sorted(right - left):
            print("%s: only in %s: %s" % (name, bundle, line))
        differences += len(left ^ right)
        if not left:
            print("%s: no statements read" % name)
            differences += 1
        else:
            print("%s: %d statements compared" % (name, len(left)))
    return differences


def main(argv):
    args = argv[1:]
    framework = "--framework" in args
    args = [a for a in args if a != "--framework"]
    if len(args) < 2:
        sys.stderr.write("usage: compare-turtle.py [--framework] REFERENCE_BUNDLE BUNDLE [FILE...]\n")
        return 2
    try:
        differences = compare(args[0], args[1], args[2:] or FILES, framework)
    except (OSError, ValueError, KeyError, subprocess.CalledProcessError) as e:
        sys.stderr.write("compare-turtle: %s\n" % e)
        return 1
    if differences:
        sys.stderr.write("compare-turtle: %d statements differ\n" % differences)
        return 1
    print("compare-turtle: the bundles state the same")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

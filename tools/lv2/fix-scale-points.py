#!/usr/bin/env python3
"""Rewrites the scale points of the dsp.ttl that JUCE's LV2 wrapper generates into the
parameters' plain range.

JUCE 7 writes each stepped parameter's lv2:minimum/lv2:maximum in the plain range (0..23 for a
choice of 24 items) but the rdf:value of its scale points normalised (step i of n as i/(n-1)),
while hosts and the plug-in itself exchange plain values. The file is read with a small Turtle
tokenizer (strings, IRIs, comments, nested blank nodes), not with line patterns, so that a label
or a change of layout cannot move an edit; only the number tokens of rdf:value inside
lv2:scalePoint blank nodes are replaced, and the file is replaced atomically.

A parameter whose values are already plain is left as it is, so running the fix twice is
harmless. A parameter whose values are neither is an error: the wrapper has changed and the fix
must be looked at again.

Usage: fix-scale-points.py path/to/dsp.ttl
"""
import os
import re
import sys
import tempfile

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
TOLERANCE = 1e-4  # JUCE prints six significant digits

DELIMITERS = set("[](),;")
WORD_END = set(" \t\r\n[](),;\"'<>#")


class TurtleError(Exception):
    pass


def tokenize(text):
    """(kind, value, start, end) for each token; kinds: str, iri, punct, word."""
    tokens = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in " \t\r\n":
            i += 1
        elif c == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif c == "<":
            j = text.find(">", i)
            if j < 0:
                raise TurtleError("unterminated IRI at %d" % i)
            tokens.append(("iri", text[i + 1:j], i, j + 1))
            i = j + 1
        elif c in "\"'":
            quote = c * 3 if text.startswith(c * 3, i) else c
            j = i + len(quote)
            while True:
                if j >= n:
                    raise TurtleError("unterminated string at %d" % i)
                if text[j] == "\\":
                    j += 2
                    continue
                if text.startswith(quote, j):
                    break
                if len(quote) == 1 and text[j] == "\n":
                    raise TurtleError("newline in string at %d" % i)
                j += 1
            tokens.append(("str", text[i + len(quote):j], i, j + len(quote)))
            i = j + len(quote)
        elif c in DELIMITERS:
            tokens.append(("punct", c, i, i + 1))
            i += 1
        else:
            j = i
            while j < n and text[j] not in WORD_END:
                j += 1
            word = text[i:j]
            # A statement's final '.' may follow a word directly; no prefixed name or number
            # ends in '.'.
            if word.endswith(".") and len(word) > 1:
                tokens.append(("word", word[:-1], i, j - 1))
                tokens.append(("punct", ".", j - 1, j))
            else:
                tokens.append(("punct" if word == "." else "word", word, i, j))
            i = j
    return tokens


class Node:
    """A subject and its properties: predicate IRI -> list of objects, each a token or a Node."""

    def __init__(self, name):
        self.name = name
        self.properties = {}

    def values(self, predicate):
        return self.properties.get(predicate, [])


class Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.pos = 0
        self.prefixes = {}
        self.subjects = []

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else ("eof", "", -1, -1)

    def take(self):
        token = self.peek()
        if token[0] == "eof":
            raise TurtleError("unexpected end of file")
        self.pos += 1
        return token

    def expect(self, value):
        token = self.take()
        if token[0] != "punct" or token[1] != value:
            raise TurtleError("expected '%s' at %d, found %r" % (value, token[2], token[1]))

    def iri(self, token):
        kind, value = token[0], token[1]
        if kind == "iri":
            return value
        if kind == "word":
            if value == "a":
                return RDF + "type"
            prefix, sep, local = value.partition(":")
            if sep and prefix in self.prefixes:
                return self.prefixes[prefix] + local
        raise TurtleError("not an IRI at %d: %r" % (token[2], value))

    def parse(self):
        while self.peek()[0] != "eof":
            token = self.peek()
            if token[0] == "word" and token[1] in ("@prefix", "PREFIX"):
                self.take()
                name = self.take()[1]
                target = self.take()
                if target[0] != "iri":
                    raise TurtleError("bad prefix at %d" % token[2])
                self.prefixes[name.rstrip(":")] = target[1]
                if token[1] == "@prefix":
                    self.expect(".")
                continue
            if token[0] == "word" and token[1] in ("@base", "BASE"):
                raise TurtleError("@base is not expected in a generated file")
            if token[0] == "punct" and token[1] == "[":
                self.take()
                subject = Node(None)
                self.predicate_objects(subject, "]")
                self.expect("]")
                if self.peek()[1] != ".":
                    self.predicate_objects(subject, ".")
            else:
                subject = Node(self.iri(self.take()))
                self.predicate_objects(subject, ".")
            self.expect(".")
            self.subjects.append(subject)
        return self.subjects

    def predicate_objects(self, node, end):
        while True:
            if self.peek()[0] == "punct" and self.peek()[1] == end:
                return
            predicate = self.iri(self.take())
            while True:
                node.properties.setdefault(predicate, []).append(self.object())
                if self.peek()[1] == "," and self.peek()[0] == "punct":
                    self.take()
                    continue
                break
            token = self.peek()
            if token[0] == "punct" and token[1] == ";":
                while self.peek()[0] == "punct" and self.peek()[1] == ";":
                    self.take()
                continue
            return

    def object(self):
        token = self.take()
        if token[0] == "punct" and token[1] == "[":
            node = Node(None)
            self.predicate_objects(node, "]")
            self.expect("]")
            return node
        if token[0] == "punct":
            raise TurtleError("unexpected '%s' at %d" % (token[1], token[2]))
        if token[0] == "str":
            # A datatype or language tag belongs to the literal.
            following = self.peek()
            if following[0] == "word" and (following[1].startswith("^^") or following[1].startswith("@")):
                self.take()
        return token


NUMBER = re.compile(r"^[+-]?(\d+\.?\d*([eE][+-]?\d+)?|\.\d+([eE][+-]?\d+)?)$")


def number(token, what):
    if not (isinstance(token, tuple) and token[0] == "word" and NUMBER.match(token[1])):
        raise TurtleError("%s is not a number: %r" % (what, token))
    return float(token[1])


def format_plain(value):
    rounded = round(value)
    if abs(value - rounded) < 1e-6:
        return str(int(rounded))
    return repr(value)


def corrections(subjects):
    """(start, end, new text) for each scale point value to replace."""
    edits = []
    for subject in subjects:
        points = subject.values(LV2 + "scalePoint")
        if len(points) < 2:
            continue
        name = subject.name
        try:
            low = number(subject.values(LV2 + "minimum")[0], "lv2:minimum of %s" % name)
            high = number(subject.values(LV2 + "maximum")[0], "lv2:maximum of %s" % name)
        except IndexError:
            raise TurtleError("%s has scale points but no lv2:minimum/lv2:maximum" % name)

        values = []
        for point in points:
            if not isinstance(point, Node) or len(point.values(RDF + "value")) != 1:
                raise TurtleError("a scale point of %s has no single rdf:value" % name)
            token = point.values(RDF + "value")[0]
            values.append((token, number(token, "a scale point of %s" % name)))

        last = len(values) - 1
        normalised = [i / last for i in range(len(values))]
        plain = [low + i * (high - low) / last for i in range(len(values))]
        close = lambda a, b: all(abs(x - y) <= TOLERANCE * max(1.0, abs(y)) for x, y in zip(a, b))
        found = [v for _, v in values]
        if close(found, plain):
            continue
        if not close(found, normalised):
            raise TurtleError("scale points of %s are neither normalised nor plain: %s"
                              % (name, found))
        for (token, _), value in zip(values, plain):
            edits.append((token[2], token[3], format_plain(value)))
    return edits


def fix(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    edits = corrections(Parser(tokenize(text)).parse())
    if not edits:
        return 0
    for start, end, replacement in sorted(edits, reverse=True):
        text = text[:start] + replacement + text[end:]
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=".dsp-", suffix=".ttl", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(temp, os.stat(path).st_mode & 0o777)
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.unlink(temp)
        raise
    return len(edits)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: fix-scale-points.py path/to/dsp.ttl\n")
        return 2
    try:
        count = fix(argv[1])
    except (OSError, TurtleError) as e:
        sys.stderr.write("fix-scale-points: %s: %s\n" % (argv[1], e))
        return 1
    print("fix-scale-points: %d scale point values set to the plain range" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

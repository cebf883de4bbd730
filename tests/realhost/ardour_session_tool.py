#!/usr/bin/env python3
"""Helpers for the Ardour test (ardour-test.sh), standard library only.

  add-keys SESSION_DIR NAME --notes 60 --beats 8 --seconds 4 --tempo 120
      writes a MIDI file holding the notes for the given number of beats into the
      session's MIDI folder and places it as a region at the start of the only MIDI
      playlist, and sets the session range to 0..seconds (what ardour7-export
      renders).  Ardour's Lua API can add tracks and plug-ins but has no call that
      creates a MIDI region, so the region is written into the saved session
      instead, in the form Ardour 7 itself saves.

  set-state SESSION_DIR NAME STATE_FILE
      puts the plug-in's state chunk (larkspur-render --save-state) in place of the one the
      saved session holds for the Larkspur track, where Ardour restores it from when it loads
      the session: for the LV2, the StateString in the state folder Ardour keeps in the
      session's plugins folder; for the VST3, the component's state in the session file.  The
      steps' lanes are no host parameters: they reach the plug-in this way.

  normalise DSP_TTL ID=VALUE...
      prints the settings with each value mapped to 0..1 over the parameter's range
      as the LV2 description gives it.  Ardour sets a VST3's parameters by their
      normalised values, and every Larkspur parameter maps its range linearly.

  compare HOST_WAV RENDER_WAV RENDER_MID --tolerance SAMPLES --rate HZ
      finds the note onsets in both audio files and checks that every onset of the
      in-process render appears in the host's audio within the tolerance, and
      that the host has no others, each at the render's pitch; the render's MIDI
      file checks the detector.
"""

import argparse
import base64
import math
import os
import re
import struct
import sys
import time
import wave
import xml.etree.ElementTree as ET

from plugin_state import juce_base64, with_component_state

TICKS_PER_BEAT = 1920  # Ardour's musical time resolution (Temporal::ticks_per_beat)
SUPERCLOCKS_PER_SECOND = 282240000  # Ardour 7's audio time unit; checked against the session
DETECTOR_LAG = 200  # samples the threshold crossing may trail a note-on by
PITCH_WINDOW = 2000  # samples after its onset a note's pitch is measured over, at most


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def held_notes_smf(notes, beats):
    """A type-0 standard MIDI file holding the notes from 0 for the given beats."""
    events = b""
    for n in notes:
        events += vlq(0) + bytes([0x90, n, 100])
    for i, n in enumerate(notes):
        events += vlq(beats * TICKS_PER_BEAT if i == 0 else 0) + bytes([0x80, n, 0])
    events += vlq(0) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
    return header + b"MTrk" + struct.pack(">I", len(events)) + events


def add_keys(args):
    path = os.path.join(args.session_dir, args.name + ".ardour")
    tree = ET.parse(path)
    session = tree.getroot()

    tempo_map = session.find("TempoMap")
    if tempo_map is not None and int(tempo_map.get("superclocks-per-second", SUPERCLOCKS_PER_SECOND)) != SUPERCLOCKS_PER_SECOND:
        sys.exit("ardour_session_tool: unexpected superclock rate " + tempo_map.get("superclocks-per-second"))
    tempos = session.findall("TempoMap/Tempos/Tempo")
    if len(tempos) != 1 or float(tempos[0].get("npm")) != args.tempo:
        sys.exit("ardour_session_tool: the session's tempo map is not a single %g BPM" % args.tempo)

    playlists = [p for p in session.findall("Playlists/Playlist") if p.get("type") == "midi"]
    if len(playlists) != 1:
        sys.exit("ardour_session_tool: expected one MIDI playlist, found %d" % len(playlists))

    next_id = int(session.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    file_name = "larkspur-keys.mid"
    midi_dir = os.path.join(args.session_dir, "interchange", args.name, "midifiles")
    os.makedirs(midi_dir, exist_ok=True)
    with open(os.path.join(midi_dir, file_name), "wb") as f:
        f.write(held_notes_smf(args.notes, args.beats))

    source_id = new_id()
    ET.SubElement(session.find("Sources"), "Source", {
        "name": file_name, "type": "midi", "flags": "Writable,CanRename",
        "id": source_id, "natural-position": "a0", "origin": ""})

    length = "b%d@b0" % (args.beats * TICKS_PER_BEAT)

    def region(name, whole_file):
        return {
            "name": name, "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
            "automatic": "1" if whole_file else "0", "whole-file": "1" if whole_file else "0",
            "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
            "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0",
            "start": "b0", "length": length, "sync-position": "b0", "ancestral-start": "b0",
            "ancestral-length": "b0@b0", "stretch": "1", "shift": "1", "layering-index": "0",
            "tags": "", "contents": "0", "id": new_id(), "type": "midi", "first-edit": "nothing",
            "source-0": source_id, "master-source-0": source_id}

    ET.SubElement(session.find("Regions"), "Region", region("larkspur-keys", True))
    ET.SubElement(playlists[0], "Region", region("larkspur-keys.1", False))

    locations = session.find("Locations")
    for loc in list(locations):
        if "IsSessionRange" in loc.get("flags", ""):
            locations.remove(loc)
    ET.SubElement(locations, "Location", {
        "id": new_id(), "name": "session", "start": "a0",
        "end": "a%d" % round(args.seconds * SUPERCLOCKS_PER_SECOND),
        "flags": "IsSessionRange", "locked": "0", "timestamp": str(int(time.time())), "cue": "0"})

    session.set("id-counter", str(next_id + 1))
    tree.write(path, encoding="UTF-8", xml_declaration=True)
    print("ardour_session_tool: region of notes %s for %d beats, session range 0..%g s"
          % (args.notes, args.beats, args.seconds))


def set_state(args):
    path = os.path.join(args.session_dir, args.name + ".ardour")
    tree = ET.parse(path)
    chunk = open(args.state_file, "rb").read()
    found = [p for p in tree.getroot().iter("Processor")
             if p.get("name") == "Larkspur" and p.get("type") in ("lv2", "vst3")]
    if len(found) != 1:
        sys.exit("ardour_session_tool: expected one Larkspur plug-in, found %d" % len(found))
    processor = found[0]
    if processor.get("type") == "lv2":
        node = processor.find("lv2")
        if node is None or not node.get("state-dir"):
            sys.exit("ardour_session_tool: the session keeps no LV2 state for Larkspur")
        ttl = os.path.join(args.session_dir, "plugins", processor.get("id"), node.get("state-dir"),
                           "state.ttl")
        text = open(ttl, encoding="utf-8").read()
        changed, count = re.subn(r'(:StateString> ")[^"]*(")',
                                 lambda m: m.group(1) + juce_base64(chunk) + m.group(2), text)
        if count != 1:
            sys.exit("ardour_session_tool: %s holds %d state strings, not one" % (ttl, count))
        with open(ttl, "w", encoding="utf-8") as f:
            f.write(changed)
    else:
        node = processor.find("vst3/chunk")
        if node is None or not (node.text or "").strip():
            sys.exit("ardour_session_tool: the session keeps no VST3 state for Larkspur")
        preset = with_component_state(base64.b64decode(node.text), chunk)
        node.text = base64.b64encode(preset).decode("ascii")
        tree.write(path, encoding="UTF-8", xml_declaration=True)
    print("ardour_session_tool: the %s's state replaced (%d bytes)"
          % (processor.get("type").upper(), len(chunk)))


def normalise(args):
    ttl = open(args.dsp_ttl, encoding="utf-8").read()
    out = []
    for setting in args.settings:
        pid, value = setting.split("=", 1)
        m = re.search(r"^plug:%s\n\ta lv2:Parameter ;(.*?) \.\n" % re.escape(pid), ttl, re.M | re.S)
        if not m:
            sys.exit("ardour_session_tool: no parameter %s in %s" % (pid, args.dsp_ttl))
        lo = float(re.search(r"lv2:minimum ([-\d.]+)", m.group(1)).group(1))
        hi = float(re.search(r"lv2:maximum ([-\d.]+)", m.group(1)).group(1))
        v = float(value)
        if not lo <= v <= hi or hi <= lo:
            sys.exit("ardour_session_tool: %s=%s is outside %g..%g" % (pid, value, lo, hi))
        out.append("%s=%.9f" % (pid, (v - lo) / (hi - lo)))
    print(" ".join(out))


def read_wav_mono(path):
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    if width not in (2, 3, 4):
        sys.exit("ardour_session_tool: %s: %d-byte samples are not supported" % (path, width))
    full_scale = float(1 << (8 * width - 1))
    frame_bytes = channels * width
    out = []
    for i in range(frames):
        peak = 0.0
        for c in range(channels):
            o = i * frame_bytes + c * width
            v = int.from_bytes(raw[o:o + width], "little", signed=True) / full_scale
            peak = max(peak, abs(v))
        out.append(peak)
    return rate, out


def read_wav_first_channel(path):
    """The first channel's samples, signed, in -1..1."""
    with wave.open(path, "rb") as w:
        channels, width, frames = w.getnchannels(), w.getsampwidth(), w.getnframes()
        raw = w.readframes(frames)
    full_scale = float(1 << (8 * width - 1))
    step = channels * width
    return [int.from_bytes(raw[i:i + width], "little", signed=True) / full_scale
            for i in range(0, len(raw) - step + 1, step)]


def frequency(samples, start, end, rate, threshold=0.01):
    """The frequency of a sine between two samples, from its rising zero crossings (each placed
    between its two samples); a crossing counts only after the sine went below -threshold, so
    that the dither of the silence after a note adds none. None when fewer than two lie there."""
    crossings, armed = [], False
    for i in range(max(0, start), min(end, len(samples) - 1)):
        armed = armed or samples[i] < -threshold
        if armed and samples[i] < 0.0 <= samples[i + 1]:
            crossings.append(i + samples[i] / (samples[i] - samples[i + 1]))
            armed = False
    if len(crossings) < 2:
        return None
    return rate * (len(crossings) - 1) / (crossings[-1] - crossings[0])


def audio_onsets(samples, threshold=0.01, min_silence=64):
    """Sample positions where the signal rises above the threshold after at least
    min_silence quiet samples (the built-in synth's notes start from silence)."""
    onsets = []
    quiet = min_silence
    for i, v in enumerate(samples):
        if v > threshold:
            if quiet >= min_silence:
                onsets.append(i)
            quiet = 0
        else:
            quiet += 1
    return onsets


def midi_note_on_seconds(path):
    """Note-on times in seconds from a standard MIDI file (tempo meta events honoured)."""
    data = open(path, "rb").read()
    if data[:4] != b"MThd":
        sys.exit("ardour_session_tool: %s is not a MIDI file" % path)
    _, _, ntracks, division = struct.unpack(">IHHH", data[4:14])
    pos = 14
    events = []  # (tick, kind, value)
    for _ in range(ntracks):
        assert data[pos:pos + 4] == b"MTrk"
        length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        track, pos = data[pos + 8:pos + 8 + length], pos + 8 + length
        i, tick, status = 0, 0, 0
        while i < len(track):
            delta = 0
            while True:
                b = track[i]
                i += 1
                delta = (delta << 7) | (b & 0x7F)
                if not b & 0x80:
                    break
            tick += delta
            if track[i] & 0x80:
                status = track[i]
                i += 1
            if status == 0xFF:
                kind, n = track[i], track[i + 1]
                if kind == 0x51:
                    events.append((tick, "tempo", int.from_bytes(track[i + 2:i + 5], "big")))
                i += 2 + n
            elif status in (0xF0, 0xF7):
                n = track[i]
                i += 1 + n
            else:
                size = 1 if status >> 4 in (0xC, 0xD) else 2
                if status >> 4 == 0x9 and track[i + 1] > 0:
                    events.append((tick, "on", track[i]))
                i += size
    events.sort(key=lambda e: (e[0], e[1] != "tempo"))
    seconds, last_tick, us_per_beat, out = 0.0, 0, 500000, []
    for tick, kind, value in events:
        seconds += (tick - last_tick) * us_per_beat / 1e6 / division
        last_tick = tick
        if kind == "tempo":
            us_per_beat = value
        else:
            out.append(seconds)
    return sorted(set(out))


def compare(args):
    host_rate, host = read_wav_mono(args.host_wav)
    render_rate, render = read_wav_mono(args.render_wav)
    if host_rate != args.rate or render_rate != args.rate:
        sys.exit("ardour_session_tool: rates %d (host) and %d (render), expected %d" % (host_rate, render_rate, args.rate))

    expected = [round(t * args.rate) for t in midi_note_on_seconds(args.render_mid)]
    expected = [e for e in expected if e < len(render)]
    render_onsets = audio_onsets(render)
    host_onsets = audio_onsets(host)
    print("expected note-ons (render MIDI):", expected)
    print("render audio onsets:            ", render_onsets)
    print("host audio onsets:              ", host_onsets)
    print("host peak %.4f, render peak %.4f" % (max(host, default=0.0), max(render, default=0.0)))

    failures = []
    if not expected:
        failures.append("the render has no notes: the settings make no pattern")
    # The sine starts from zero, so its audio onset trails the note-on by a few
    # dozen samples; the same detector runs on both files, so the host is judged
    # against the render's audio onsets.  Those must first match the render's MIDI.
    if len(render_onsets) != len(expected) or any(
            not 0 <= o - e <= DETECTOR_LAG for o, e in zip(render_onsets, expected)):
        failures.append("onset detector disagrees with the render's MIDI")
    offsets = []
    unmatched = list(host_onsets)
    host_wave, render_wave = read_wav_first_channel(args.host_wav), read_wav_first_channel(args.render_wav)
    pitches = 0
    for i, e in enumerate(render_onsets):
        near = [h for h in unmatched if abs(h - e) <= args.tolerance]
        if not near:
            failures.append("no host onset within %d samples of %d" % (args.tolerance, e))
            continue
        best = min(near, key=lambda h: abs(h - e))
        offsets.append(best - e)
        unmatched.remove(best)
        # The note's pitch, up to the next onset: within a quarter of a semitone (one is 6 %).
        length = min(PITCH_WINDOW, render_onsets[i + 1] - e if i + 1 < len(render_onsets)
                     else PITCH_WINDOW)
        want = frequency(render_wave, e, e + length, args.rate)
        got = frequency(host_wave, best, best + length, args.rate)
        if want is not None and got is not None:
            pitches += 1
            if abs(math.log2(got / want)) * 12 > 0.25:
                failures.append("the note at %d sounds at %.1f Hz, the render's at %.1f Hz"
                                % (e, got, want))
    if unmatched:
        failures.append("host onsets the render does not have: %s" % unmatched)
    print("host - render offsets (samples):", offsets)
    if failures:
        for f in failures:
            print("FAIL:", f)
        return 1
    print("OK: %d onsets within %d samples (offsets %d..%d), %d pitches compared"
          % (len(offsets), args.tolerance, min(offsets), max(offsets), pitches))
    return 0


def is_silent(args):
    """Exit status 0 when the WAV file holds no sound: nothing above -60 dBFS (the export's
    dither alone reaches about -80 dBFS)."""
    _, samples = read_wav_mono(args.wav)
    return 0 if max((abs(v) for v in samples), default=0.0) < 0.001 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("add-keys")
    p.add_argument("session_dir")
    p.add_argument("name")
    p.add_argument("--notes", type=int, nargs="+", required=True)
    p.add_argument("--beats", type=int, required=True)
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--tempo", type=float, default=120.0)
    p = sub.add_parser("set-state")
    p.add_argument("session_dir")
    p.add_argument("name")
    p.add_argument("state_file")
    p = sub.add_parser("normalise")
    p.add_argument("dsp_ttl")
    p.add_argument("settings", nargs="+")
    p = sub.add_parser("compare")
    p.add_argument("host_wav")
    p.add_argument("render_wav")
    p.add_argument("render_mid")
    p.add_argument("--tolerance", type=int, required=True)
    p.add_argument("--rate", type=int, required=True)
    p = sub.add_parser("is-silent")
    p.add_argument("wav")
    args = parser.parse_args()
    if args.command == "is-silent":
        return is_silent(args)
    if args.command == "add-keys":
        add_keys(args)
        return 0
    if args.command == "set-state":
        set_state(args)
        return 0
    if args.command == "normalise":
        normalise(args)
        return 0
    return compare(args)


if __name__ == "__main__":
    sys.exit(main())

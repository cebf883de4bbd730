"""The plug-in's state chunk as the real hosts keep it, standard library only: shared by the jalv
test (jalv_transport.py) and the Ardour tests (ardour_session_tool.py)."""

import struct

_JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding: "<size>." then 6-bit groups, least significant bits
    first, in JUCE's own alphabet. The LV2 wrapper stores the plug-in's state chunk this way."""
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(_JUCE_BASE64[(bits >> (6 * i)) & 63]
                                         for i in range(count)))


def own_chunk_size(data):
    """The length of the plug-in's own chunk at the start of data: JUCE's binary XML is "VC2!",
    the text's size (32 bits, little-endian), the text."""
    if data[:4] != b"VC2!" or len(data) < 8:
        raise ValueError("not the plug-in's state chunk")
    return 8 + struct.unpack("<I", data[4:8])[0]


def with_component_state(preset, chunk):
    """A VST3 preset blob (what Ardour keeps of a VST3's state, as a .vstpreset file holds it:
    "VST3", version, class ID, the chunk list's offset, the chunks, then the list of their IDs,
    offsets and sizes) with the component's state ("Comp") replaced by the plug-in's chunk. What
    the framework wrapper adds after the plug-in's own chunk, and every other chunk, stay."""
    if preset[:4] != b"VST3":
        raise ValueError("not a VST3 preset")
    header, list_at = preset[:40], struct.unpack("<q", preset[40:48])[0]
    if preset[list_at:list_at + 4] != b"List":
        raise ValueError("the VST3 preset has no chunk list")
    count = struct.unpack("<i", preset[list_at + 4:list_at + 8])[0]
    entries = []
    for i in range(count):
        at = list_at + 8 + 20 * i
        ident, offset, size = preset[at:at + 4], *struct.unpack("<qq", preset[at + 4:at + 20])
        data = preset[offset:offset + size]
        if ident == b"Comp":
            data = chunk + data[own_chunk_size(data):]
        entries.append((ident, data))
    if b"Comp" not in [ident for ident, _ in entries]:
        raise ValueError("the VST3 preset holds no component state")

    body, listing, offset = b"", b"", 48
    for ident, data in entries:
        listing += ident + struct.pack("<qq", offset, len(data))
        body += data
        offset += len(data)
    return (header + struct.pack("<q", 48 + len(body)) + body + b"List"
            + struct.pack("<i", len(entries)) + listing)

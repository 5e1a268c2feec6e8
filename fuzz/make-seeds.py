#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: real saved blobs and damaged versions of them for
the state loader, and a few block layouts for the audio path. Run it again after a change to the
state format; the files it writes are committed."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
MAGIC = 0x21324356
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?> '
DEFAULTS = [("drive", "0.0"), ("gain", "0.0"), ("hp_freq", "0.0"), ("hp_res", "0.0"),
            ("lp_freq", "22000.0"), ("lp_res", "0.0"), ("mix", "1.0"), ("motion", "0.0"),
            ("resonator", "0.0"), ("time", "0.0"), ("type", "0.0"), ("wide", "0.0")]
CHANGED = [("drive", "0.66"), ("gain", "-6.5"), ("hp_freq", "150.0"), ("hp_res", "0.3"),
           ("lp_freq", "900.0"), ("lp_res", "0.8"), ("mix", "0.4"), ("motion", "-0.45"),
           ("resonator", "3.0"), ("time", "0.5"), ("type", "5.0"), ("wide", "0.25")]


def envelope(text, declared_length=None, magic=MAGIC):
    body = text.encode("utf-8")
    length = len(body) if declared_length is None else declared_length
    return struct.pack("<Ii", magic, length) + body + b"\0"


def params(pairs):
    return "".join('<PARAM id="%s" value="%s"/>' % p for p in pairs)


def document(children, root="PARAMETERS"):
    return DECLARATION + "<%s>%s</%s>" % (root, children, root)


def with_value(ident, value):
    return document(params([(i, value if i == ident else v) for i, v in CHANGED]))


def state_seeds():
    fresh = envelope(document(params(DEFAULTS)))
    changed = envelope(document(params(CHANGED)))
    seeds = {
        "fresh": fresh,
        "changed": changed,
        "truncated-header": changed[:6],
        "truncated-text": changed[: len(changed) // 2],
        "wrong-magic": envelope(document(params(CHANGED)), magic=0x21324357),
        "length-zero": envelope(document(params(CHANGED)), declared_length=0),
        "length-negative": envelope(document(params(CHANGED)), declared_length=-5),
        "length-short": envelope(document(params(CHANGED)), declared_length=60),
        "length-beyond-end": envelope(document(params(CHANGED)), declared_length=1 << 30),
        "bad-xml": envelope(DECLARATION + "<PARAMETERS><PARAM id=\"drive\" value=\"0.5\"></PARAMETERS>"),
        "wrong-root": envelope(document(params(CHANGED), root="PARAMS")),
        "only-drive": envelope(document(params([("drive", "0.9")]))),
        "missing-value": envelope(document('<PARAM id="drive"/><PARAM id="gain" value="3.0"/>')),
        "duplicate-id": envelope(document(params([("drive", "0.2"), ("drive", "0.8"), ("gain", "4.0")]))),
        "duplicate-value-attribute": envelope(document('<PARAM id="drive" value="nan" value="nan"/>'
                                                       '<PARAM id="mix" value="0.3" value="inf"/>')),
        "duplicate-id-attribute": envelope(document('<PARAM id="unknown" id="drive" value="nan"/>')),
        "unknown-id": envelope(document(params(CHANGED + [("sparkle", "0.5")]))),
        "no-id": envelope(document('<PARAM value="0.5"/><PARAM id="" value="0.5"/>')),
        "other-element": envelope(document('<EXTRA id="drive" value="0.7"><INNER/></EXTRA>')),
        "text-child": envelope(document("some text" + params([("drive", "0.4")]))),
        "base64-attribute": envelope(document('<PARAM id="drive" base64:value="AAAA"/>')),
        "comment-cdata-pi": envelope(document('<!-- <a><b> --><![CDATA[<c><d>]]><?pi <e>?>' + params(CHANGED))),
        "quoted-brackets": envelope(document('<PARAM id="drive" value="0.5" note="<<<>>>"/>')),
        "huge-string": envelope(document('<PARAM id="drive" value="%s"/>' % ("9" * 5000))),
        "huge-attribute-count": envelope(document('<PARAM id="drive" %s value="0.5"/>'
                                                  % " ".join('a%d="%d"' % (i, i) for i in range(400)))),
        "nested-64": envelope(DECLARATION + "<PARAMETERS>" + "<a>" * 62 + "</a>" * 62 + "</PARAMETERS>"),
        "nested-65": envelope(DECLARATION + "<PARAMETERS>" + "<a>" * 64 + "</a>" * 64 + "</PARAMETERS>"),
        "nested-deep": envelope(DECLARATION + "<PARAMETERS>" + "<a>" * 20000 + "</PARAMETERS>"),
        "nested-deep-self-closing-trick": envelope(DECLARATION + "<PARAMETERS>" + '<a b="/">' * 5000 + "</PARAMETERS>"),
        "random-bytes": bytes((i * 73 + 41) % 256 for i in range(300)),
        "empty-value": envelope(with_value("lp_freq", "")),
    }
    for name, value in [("nan", "nan"), ("inf", "inf"), ("minus-inf", "-inf"), ("1e400", "1e400"),
                        ("minus-zero", "-0"), ("abc", "abc"), ("hex", "0x10"), ("spaces", " 0.5 "),
                        ("float-max", "3.4028235e38"), ("beyond-float", "3.5e38"), ("tiny", "1e-320"),
                        ("out-of-range", "-99999"), ("trailing-junk", "0.5abc"), ("plus", "+0.25")]:
        seeds["value-" + name] = envelope(with_value("hp_freq", value))
    return seeds


def audio_seeds():
    # Any bytes are a valid program for the audio target; these only start it in varied places.
    return {
        "zeros": bytes(64),
        "ones": b"\xff" * 64,
        "ramp": bytes(range(256)),
        "pattern": bytes((i * 37 + 11) % 256 for i in range(2048)),
    }


def write(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


write(os.path.join(here, "corpus", "state"), state_seeds())
write(os.path.join(here, "corpus", "audio"), audio_seeds())

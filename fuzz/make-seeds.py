#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/, one folder for each kind of input (tools/fuzz.sh
names which folder each target starts from): saved states and damaged versions of them, the
LV2 plug-in's states, the render tool's automation files, --set values, preset banks, --state files
and audio inputs. They come from real files where there are any: the factory presets, the states
and preset files that the release build writes (its render tool, its VST3 and LV2 presets), the
earlier LV2 build's state that the tests keep, and the render tool's demo input. Build the release
configuration first (tools/build.sh release), then run this again after a change to any of those
formats; the files it writes are committed.

Usage: fuzz/make-seeds.py [RELEASE_BUILD_FOLDER]   (default build/release)"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
release = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release"))
render_tool = os.path.join(release, "tools", "render", "DuzozodRender_artefacts", "Release", "duzozod-render")
vst3_presets = os.path.join(release, "presets", "VST3")
lv2_presets = os.path.join(release, "DuzozodRadizaz_artefacts", "Release", "LV2", "Duzozod Radizaz.lv2", "presets")
clap_module = os.path.join(release, "DuzozodRadizaz_artefacts", "Release", "CLAP", "Duzozod Radizaz.clap")
factory_bank = os.path.join(root, "presets", "factory-presets.txt")
earlier_state_fixture = os.path.join(root, "tests", "host", "fixtures", "earlier-build-state.ttl")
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
        "regression-nested-in-doctype-quotes": envelope(DECLARATION + "<!DOCTYPE x='>" + "<a>" * 5000 + "'>"),
        "regression-nested-after-bare-quote": envelope(DECLARATION + '<PARAMETERS><a ="' + "<a>" * 5000 + '">'),
        "regression-nested-in-cdata-after-name": envelope(DECLARATION + "<PARAMETERS><a b<![CDATA["
                                                          + "<a>" * 5000 + "]]>"),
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


# The parameters in the order of the engine's table, which is the LV2 plug-in's order too.
TABLE_ORDER = ["hp_res", "lp_res", "motion", "drive", "wide", "hp_freq", "lp_freq", "time", "gain", "mix",
               "type", "resonator"]
# The framework's base64 alphabet: six bits a character, the lowest bits of the blob first.
BASE64_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def framework_base64(blob):
    bits = int.from_bytes(blob, "little")
    count = (len(blob) * 8 + 5) // 6
    return "%d.%s" % (len(blob), "".join(BASE64_ALPHABET[(bits >> (6 * i)) & 63] for i in range(count)))


def run_render_tool(*arguments):
    subprocess.run([render_tool, *arguments], check=True, stdout=subprocess.DEVNULL)


def saved_host_states(folder):
    """States that the render tool saves (--save-state), for a few sounds."""
    sounds = {"defaults": [], "vcf-clip": ["--set", "type=VCF Clip", "--set", "drive=0.8", "--set", "lp_freq=3000"],
              "preset-acid-squelch": ["--preset", "Acid Squelch"]}
    states = {}
    for name, arguments in sounds.items():
        path = os.path.join(folder, name + ".state")
        run_render_tool(*arguments, "--save-state", path)
        states[name] = read_bytes(path)
    return states


def saved_clap_states(folder):
    """States that the CLAP plug-in saves (the render tool's --save-state through the module), for
    the defaults and each factory preset."""
    states = {}
    for name, arguments in [("defaults", [])] + [(slug(p), ["--preset", p]) for p, _, _ in factory_presets()]:
        path = os.path.join(folder, name + ".clap-state")
        run_render_tool(*arguments, "--plugin", clap_module, "--save-state", path)
        states[name] = read_bytes(path)
    return states


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


# ClapStateFuzzer's input: a byte that says how the host's stream gives the state (its low seven
# bits the most bytes a read gives, 0 for all that is asked; its top bit a failure at the end),
# then the stream's bytes.
def clap_state_seeds(states):
    seeds = {}
    for name, state in states.items():
        seeds[name] = b"\x00" + state
    sample = states["defaults"]
    seeds["byte-at-a-time"] = b"\x01" + sample
    seeds["three-bytes-a-read"] = b"\x03" + sample
    seeds["fails-at-end"] = b"\x80" + sample
    seeds["cut-short"] = b"\x00" + sample[:-1]
    seeds["one-byte-more"] = b"\x00" + sample + b"\x00"
    seeds["later-version"] = b"\x00" + sample[:4] + struct.pack("<I", 2) + sample[8:]
    seeds["value-out-of-range"] = b"\x00" + sample[:16] + struct.pack("<f", 2.0) + sample[20:]
    return seeds


def vst3_preset_files():
    return {os.path.basename(p)[: -len(".vstpreset")].lower().replace(" ", "-"): read_bytes(p)
            for p in sorted(glob.glob(os.path.join(vst3_presets, "*.vstpreset")))}


def processor_blob_in(preset_file):
    """The processor's state blob inside a VST3 preset file: from its magic to its closing zero."""
    start = preset_file.index(b"VC2!")
    length = struct.unpack_from("<i", preset_file, start + 4)[0]
    return preset_file[start: start + 8 + length + 1]


def lv2_preset_values():
    """Each LV2 factory preset's twelve values, in the table's order, as the release build wrote them."""
    presets = {}
    for path in sorted(glob.glob(os.path.join(lv2_presets, "*.ttl"))):
        text = read_bytes(path).decode("utf-8")
        values = dict(re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value ([-0-9.e]+)', text))
        presets[os.path.basename(path)[:-4]] = [float(values[i]) for i in TABLE_ORDER]
    return presets


def earlier_build_text():
    return re.search(rb':StateString> "([^"]+)"', read_bytes(earlier_state_fixture)).group(1)


def factory_presets():
    """The factory bank as (name, description, [(id, value)]) in its own order."""
    presets = []
    for line in read_bytes(factory_bank).decode("utf-8").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            presets.append((line[1:-1], None, []))
        elif presets and "=" in line and not line.startswith("#"):
            key, value = (part.strip() for part in line.split("=", 1))
            if key == "description":
                presets[-1] = (presets[-1][0], value, presets[-1][2])
            else:
                presets[-1][2].append((key, value))
    return presets


def bank_text(presets):
    return "".join("[%s]\ndescription = %s\n%s\n" % (name, description, "".join("%s = %s\n" % s for s in settings))
                   for name, description, settings in presets)


def state_seeds_from_real_files(host_states, preset_files):
    seeds = {"vst3-preset-" + name: processor_blob_in(data) for name, data in list(preset_files.items())[:4]}
    seeds["render-tool-state"] = host_states["vcf-clip"]
    return seeds


# LV2 state records for Lv2StateFuzzer: a key's number (the table's twelve, then the earlier
# build's state, then a key the plug-in does not know), a type's number (Float, String, Double,
# Int, none), a 16-bit little-endian length and the bytes.
EARLIER_KEY, UNKNOWN_KEY = 12, 13
FLOAT, STRING, DOUBLE, INT, NO_TYPE = range(5)


def record(key, kind, payload):
    return bytes([key, kind]) + struct.pack("<H", len(payload)) + payload


def float_records(values):
    return b"".join(record(i, FLOAT, struct.pack("<f", v)) for i, v in enumerate(values))


def lv2_state_seeds(lv2_presets_values, earlier_text):
    saved = lv2_presets_values
    first = next(iter(saved.values()))
    seeds = {"saved-" + name: float_records(values) for name, values in list(saved.items())[:6]}
    earlier = record(EARLIER_KEY, STRING, earlier_text + b"\0")
    seeds.update({
        "earlier-build": earlier,
        "earlier-build-then-own": earlier + float_records(first),
        "earlier-build-unterminated": record(EARLIER_KEY, STRING, earlier_text),
        "earlier-build-as-other-type": record(EARLIER_KEY, INT, earlier_text + b"\0"),
        "odd-types": b"".join(record(i, kind, payload) for i, (kind, payload) in enumerate(
            [(DOUBLE, struct.pack("<d", 0.5)), (INT, struct.pack("<i", 1)), (STRING, b"0.5\0"), (NO_TYPE, struct.pack("<f", 0.5)),
             (FLOAT, struct.pack("<d", 0.5)), (FLOAT, b"\0\0"), (FLOAT, b""), (FLOAT, struct.pack("<f", 300.0) * 2)])),
        "non-finite-and-far": b"".join(record(i, FLOAT, struct.pack("<f", v)) for i, v in enumerate(
            [float("nan"), float("inf"), float("-inf"), 3.4e38, -3.4e38, 1e-45, -0.0, 1e30, -99999.0, 7.5, 2.5, 4.5])),
        "unknown-key": record(UNKNOWN_KEY, FLOAT, struct.pack("<f", 0.5)) + float_records(first),
        "repeated-key": record(3, FLOAT, struct.pack("<f", 0.9)) + record(3, FLOAT, struct.pack("<f", 0.1)),
    })
    return seeds


def processor_blob(pairs, root="PARAMETERS"):
    return envelope(document(params(pairs), root))


def earlier_state_seeds(earlier_text, preset_files):
    blobs = {"changed": processor_blob(CHANGED), "fresh": processor_blob(DEFAULTS)}
    blobs.update({"vst3-preset-" + name: processor_blob_in(data) for name, data in list(preset_files.items())[:3]})
    seeds = {"earlier-build": earlier_text}
    seeds.update({name: framework_base64(blob).encode() for name, blob in blobs.items()})
    damaged = {"repeated-attribute": document('<PARAM id="drive" value="0.5" value="0.7"/>'),
               "other-element": document('<EXTRA id="drive" value="0.7"/>'),
               "character-reference": document('<PARAM id="drive" value="&#48;.5"/>'),
               "beyond-ascii": document('<PARAM id="drive" value="0.5" note="\u00e9"/>'),
               "value-plus": document('<PARAM id="drive" value="+0.5"/>'),
               "value-nan": document('<PARAM id="lp_freq" value="nan"/>'),
               "single-quotes": document("<PARAM id='drive' value='0.25'/>"),
               "self-closing-root": DECLARATION + "<PARAMETERS/>",
               "wrong-root": document(params(CHANGED), root="PARAMS")}
    seeds.update({name: framework_base64(envelope(text)).encode() for name, text in damaged.items()})
    seeds.update({"count-only": b"528.", "no-count": b".VMjLgHi", "count-too-large": b"70000.VMjLgHi",
                  "count-not-a-number": b"5x8.VMjLgHi", "count-beyond-text": b"4000." + earlier_text.split(b".", 1)[1],
                  "outside-alphabet": earlier_text.replace(b"V", b"-").replace(b"j", b"{")})
    return seeds


def automation_seeds(presets):
    seeds = {}
    for number, (name, _, settings) in enumerate(presets[:6]):
        lines = ["# %s" % name] + ["%g %s %s" % (0.25 * i, key, value) for i, (key, value) in enumerate(settings)]
        seeds["preset-" + name.lower().replace(" ", "-")] = ("\n".join(lines) + "\n").encode()
    seeds.update({
        "units-and-indices": b"0 lp_freq 900 Hz\n0.5 gain -6 dB\n1 type 3\n1.5 resonator \"LP Freq\"\n",
        "comments-and-blanks": b"# moves\n\n   \n0.5 lp_freq 900 # opens\n\t2\tdrive\t0.4\n",
        "times": b"1e3 mix 0.5\n-0 mix 0.2\n0.000001 mix 0.1\n3 mix 1\n2 mix 0\n",
        "bad-time": b"soon lp_freq 400\n",
        "negative-time": b"-1 lp_freq 400\n",
        "unknown-id": b"0 sparkle 1\n",
        "out-of-range": b"0 gain 30\n",
        "missing-value": b"0 gain\n",
        "crlf-and-bom": b"\xef\xbb\xbf0 drive 0.5\r\n1 drive 0.6\r\n",
        "utf16": "0 drive 0.5\n".encode("utf-16"),
    })
    return seeds


def set_value_seeds(presets):
    seeds = {}
    for name, _, settings in presets:
        for key, value in settings:
            seeds.setdefault("%s-%s" % (key, value), ("%s=%s" % (key, value)).encode())
    seeds.update({"with-unit": b"hp_freq=120Hz", "spaced": b" gain = -6 dB ", "choice-index": b"type=3",
                  "quoted-choice": b'resonator="LP Freq"', "range-end": b"gain=-18", "bypass": b"bypass=1",
                  "unknown": b"nope=1", "no-equals": b"drive", "empty-value": b"mix=", "exponent": b"drive=5e-1",
                  "out-of-range": b"gain=30", "latin-1": b"type=Cl\xe9an", "long-index": b"type=99999999999999999999"})
    return seeds


def preset_bank_seeds(presets):
    seeds = {"factory-bank": read_bytes(factory_bank)}
    seeds.update({"one-" + preset[0].lower().replace(" ", "-"): bank_text([preset]).encode() for preset in presets[:4]})
    first = presets[0]
    seeds.update({
        "no-description": b"[Plain]\ndrive = 0.5\n",
        "names-too-alike": bank_text([first, ("Slow-Dark Sweep", "again", [])]).encode(),
        "unsafe-name": b"[Bad/Name]\ndescription = x\n",
        "bypass-setting": b"[Off]\ndescription = x\nbypass = 1\n",
        "set-twice": b"[Twice]\ndescription = x\ndrive = 0.1\ndrive = 0.2\n",
        "setting-before-name": b"drive = 0.5\n[Late]\ndescription = x\n",
        "unknown-control": b"[Odd]\ndescription = x\nsparkle = 1\n",
        "empty": b"# nothing\n",
    })
    return seeds


def state_file_seeds(host_states, preset_files, processor_seeds):
    seeds = {"saved-" + name: data for name, data in host_states.items()}
    seeds.update({"vst3-preset-" + name: data for name, data in list(preset_files.items())[:3]})
    seeds["vst3-preset-truncated"] = next(iter(preset_files.values()))[:60]
    seeds["vst3-magic-only"] = b"VST3"
    seeds.update({"processor-" + name: data for name, data in processor_seeds.items()
                  if name.startswith(("regression-", "nested-", "fresh", "changed"))})
    saved = host_states["vcf-clip"]
    seeds["other-root"] = saved.replace(b"VST3PluginState", b"VST3PluginStatf")
    return seeds


def short_wav(demo, folder):
    """Some 400 frames from the middle of the demo input, as the render tool wrote them."""
    with wave.open(demo, "rb") as source:
        source.setpos(source.getnframes() // 2)
        frames = source.readframes(400)
        path = os.path.join(folder, "short.wav")
        with wave.open(path, "wb") as short:
            short.setparams(source.getparams())
            short.writeframes(frames)
    return path


def ffmpeg(source, folder, name, *options):
    path = os.path.join(folder, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", source, *options, path], check=True)
    return read_bytes(path)


def with_lying_size(data, chunk, size):
    at = data.index(chunk) + 4
    return data[:at] + struct.pack("<I" if chunk != b"SSND" else ">I", size) + data[at + 4:]


def audio_file_seeds(folder):
    demo = os.path.join(folder, "demo.wav")
    run_render_tool("--generate-demo", demo)
    short = short_wav(demo, folder)
    wav = read_bytes(short)
    aiff = ffmpeg(short, folder, "short.aiff", "-c:a", "pcm_s16be")
    seeds = {
        "demo-wav-24bit": wav,
        "demo-wav-16bit-mono": ffmpeg(short, folder, "mono.wav", "-ac", "1", "-c:a", "pcm_s16le"),
        "demo-wav-8bit": ffmpeg(short, folder, "8bit.wav", "-c:a", "pcm_u8"),
        "demo-wav-float": ffmpeg(short, folder, "float.wav", "-c:a", "pcm_f32le"),
        "demo-wav-32bit": ffmpeg(short, folder, "32bit.wav", "-c:a", "pcm_s32le"),
        "demo-rf64": ffmpeg(short, folder, "rf64.wav", "-rf64", "always", "-c:a", "pcm_s16le"),
        "demo-aiff-16bit": aiff,
        "demo-aiff-24bit": ffmpeg(short, folder, "24bit.aiff", "-c:a", "pcm_s24be"),
        "demo-flac": ffmpeg(short, folder, "short.flac", "-c:a", "flac"),
        "demo-flac-mono": ffmpeg(short, folder, "mono.flac", "-ac", "1", "-c:a", "flac"),
        "demo-wav-truncated-data": wav[: len(wav) // 3],
        "demo-wav-truncated-header": wav[:30],
        "demo-wav-lying-data-size": with_lying_size(wav, b"data", 0x7ffffff0),
        "demo-wav-lying-riff-size": with_lying_size(wav, b"RIFF", 8),
        "demo-aiff-lying-sound-size": with_lying_size(aiff, b"SSND", 0x7ffffff0),
        "demo-wav-three-channels": ffmpeg(short, folder, "three.wav", "-af", "pan=3c|c0=c0|c1=c1|c2=c0", "-c:a", "pcm_s16le"),
    }
    return seeds


def real_file_seeds():
    missing = [p for p in (render_tool, vst3_presets, lv2_presets, clap_module) if not os.path.exists(p)]
    if missing:
        sys.exit("Build the release configuration first (tools/build.sh release); missing: " + ", ".join(missing))

    with tempfile.TemporaryDirectory() as folder:
        host_states = saved_host_states(folder)
        clap_states = saved_clap_states(folder)
        audio = audio_file_seeds(folder)
    preset_files = vst3_preset_files()
    earlier_text = earlier_build_text()
    presets = factory_presets()
    processor_seeds = state_seeds()
    processor_seeds.update(state_seeds_from_real_files(host_states, preset_files))
    return {
        "state": processor_seeds,
        "lv2-state": lv2_state_seeds(lv2_preset_values(), earlier_text),
        "earlier-state": earlier_state_seeds(earlier_text, preset_files),
        "automation": automation_seeds(presets),
        "set-value": set_value_seeds(presets),
        "preset-bank": preset_bank_seeds(presets),
        "state-file": state_file_seeds(host_states, preset_files, processor_seeds),
        "audio-file": audio,
        "clap-state": clap_state_seeds(clap_states),
    }


# Files named regression-* are inputs that once failed: they stay, whatever is written around them.
def rewrite(directory, seeds):
    if os.path.isdir(directory):
        for name in os.listdir(directory):
            if not name.startswith("regression-"):
                os.remove(os.path.join(directory, name))
    write(directory, seeds)


def choice_names():
    """The drive types' and modulation targets' names, from the engine's parameter table."""
    table = read_bytes(os.path.join(root, "engine", "ParameterTable.h")).decode("utf-8")
    lists = re.findall(r"(?:driveTypeNames|modulationTargetNames)\[\] = \{([^}]*)\}", table)
    return [name for names in lists for name in re.findall(r'"([^"]*)"', names)]


def dictionary_entry(word):
    if isinstance(word, str):
        word = word.encode("utf-8")
    return '"%s"' % "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\' else "\\x%02x" % b for b in word)


# Words of each input's form, so that mutations build on them. state.dict is written by hand.
def dictionaries():
    parameters = TABLE_ORDER + ["bypass"]
    values = ["0", "0.5", "-1", "1e-05", "22000", "-18", "3.4028235e38", "nan", "inf", "-0", "+", "e", " Hz", " dB"]
    text_words = parameters + choice_names() + values
    floats = [struct.pack("<f", v) for v in (0.0, 0.5, 1.0, -1.0, 22000.0, float("nan"), float("inf"), 1e-45, 3.4e38)]
    return {
        "lv2-state": [record(key, kind, b"")[:2] for key in (0, 5, 10, EARLIER_KEY, UNKNOWN_KEY) for kind in (FLOAT, STRING)]
                     + [b"\x04\x00", b"\x08\x00"] + floats + [b"528.", b"VMjLgHi"],
        "earlier-state": [".", "VMjLgHi", "....", "O+fWarAhckI2bo8la8HRLt", "BOPEjTA0TQTUjTS4", "hPlboYWYh"]
                         + [framework_base64(word.encode())[2:] for word in ("<PARAM", "id=\"", "value=\"", "/>")],
        "automation": text_words + ["#", "\n", "\t", '"', "\r\n", "\xef\xbb\xbf"],
        "set-value": text_words + ["=", '"'],
        "preset-bank": text_words + ["[", "]", " = ", "description = ", "#", "\n"],
        "state-file": ["VST3", "VC2!", "<VST3PluginState>", "</VST3PluginState>", "<IComponent>", "</IComponent>",
                       "<IEditController>", "<?xml", "?>", "<!--", "<![CDATA[", "&#x", ";"],
        "clap-state": ["DzRz", b"\x01\x00\x00\x00", b"\x0d\x00\x00\x00", b"\x80", b"\x01"]
                      + [struct.pack("<I", clap_id(name)) for name in parameters] + floats,
        "audio-file": ["RIFF", "WAVE", "fmt ", "data", "fact", "LIST", "FORM", "AIFF", "AIFC", "COMM", "SSND", "fLaC",
                       "\x01\x00", "\x03\x00", "\xfe\xff", "\x10\x00", "\x18\x00", "\x20\x00", "\x40\x0e",
                       "\x7f\xff\xff\xff", "\xff\xff\xff\xff", "\x80\xbb\x00\x00", "\x44\xac\x00\x00"],
    }


def clap_id(name):
    """The CLAP plug-in's ID of a parameter: the FNV-1a hash of its ID string, top bit cleared."""
    value = 2166136261
    for byte in name.encode():
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value & 0x7FFFFFFF


def write_dictionary(name, words):
    with open(os.path.join(here, name + ".dict"), "w") as f:
        f.write("# Written by fuzz/make-seeds.py.\n")
        f.writelines(dictionary_entry(word.encode("latin-1") if isinstance(word, str) else word) + "\n"
                     for word in dict.fromkeys(words))


for name, words in dictionaries().items():
    write_dictionary(name, words)
corpora = real_file_seeds()
corpora["audio"] = audio_seeds()
for folder, seeds in corpora.items():
    rewrite(os.path.join(here, "corpus", folder), seeds)

#!/usr/bin/python3
"""Reads the writes fuzz_tag_write kept (WL_FUZZ_KEEP) with mutagen.

Each <n>-input.<type> is a fuzz input (two bytes of choices, then the file) and
<n>-after.<type> the file its successful edit left. A file mutagen read before the
edit must read after it; the MP3 tag library's writes ("mp3v2") must leave an ID3v2
tag mutagen loads. A failing input is copied to the artifacts folder given as the
second argument, to be run again through the fuzz target.
"""
import io
import os
import shutil
import sys

from mutagen.asf import ASF
from mutagen.flac import FLAC
from mutagen.id3 import ID3
from mutagen.mp3 import MP3
from mutagen.mp4 import MP4
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE

READERS = {"mp3": MP3, "mp3v2": MP3, "flac": FLAC, "ogg": OggVorbis, "wma": ASF, "wav": WAVE, "m4a": MP4}


def fault(reader, data):
    """The reason mutagen refuses the bytes, or None when it reads them."""
    try:
        reader(io.BytesIO(data))
        return None
    except Exception as e:  # any refusal counts: the point is whether it reads
        return "%s: %s" % (type(e).__name__, e)


def main():
    folder, artifacts = sys.argv[1], sys.argv[2]
    checked, failed = 0, []
    for name in sorted(os.listdir(folder)):
        stem, dot, kind = name.partition(".")
        if not stem.endswith("-input"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            before = f.read()[2:]
        after_path = os.path.join(folder, stem[: -len("input")] + "after." + kind)
        with open(after_path, "rb") as f:
            after = f.read()
        checked += 1
        why = None
        if fault(READERS[kind], before) is None:
            why = fault(READERS[kind], after)
        if why is None and kind == "mp3v2":
            why = fault(ID3, after)
        if why is not None:
            failed.append(name)
            os.makedirs(artifacts, exist_ok=True)
            shutil.copy(os.path.join(folder, name), os.path.join(artifacts, "fuzz_tag_write-mutagen-" + name))
            print("mutagen does not read the file %s left: %s" % (name, why))
    print("mutagen read the files of %d kept writes, %d failed" % (checked, len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

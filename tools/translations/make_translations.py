#!/usr/bin/env python3
"""Builds the context-menu library's text data from the text files in its localisation folder.

  make_translations.py block BUILTIN_TXT OUT_CPP
      The built-in English block as a C++ source: the texts of BUILTIN_TXT (one per line, in string-id
      order) as 8-bit text, each ended by NUL, a NUL inside a text stored as 0x01, then NUL padding.
  make_translations.py zip BUILTIN_TXT TRANSLATIONS_DIR OUT_ZIP
      The translation archive: english.txt and every "<Name>!<code>.txt" of TRANSLATIONS_DIR, deflated.

Both check the data first and stop with a message naming the file and line when a rule is broken: every
language file must line up with english.txt, and every english.txt line must be a built-in text, or its
translation would never apply.
"""
import os
import sys
import zipfile

TEXT_COUNT = 308
BLOCK_SIZE = 12515
TEXT_BYTES = 12512
LINE_COUNT = 267
LANGUAGES = [
    "Chinese (China)!zhCN.txt",
    "Dutch!nl.txt",
    "French!fr.txt",
    "German!de.txt",
    "Italian!it.txt",
    "Japanese!ja.txt",
    "Korean!ko.txt",
    "Portuguese (Brazil)!ptBR.txt",
    "Russian!ru.txt",
    "Spanish (Traditional)!esES.txt",
]


def fail(message):
    sys.exit("make_translations: " + message)


def unescape(line):
    """A language-file line as the library reads it: final "*" marker first, then the escapes."""
    if line.endswith("*"):
        line = line[:-1]
    out = []
    i = 0
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            out.append({"n": "\n", "r": "\r"}.get(line[i + 1], line[i + 1]))
            i += 2
        elif c == "|" and line[i + 1:i + 2] == "|":
            out.append("\0")
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


# What a translation must keep from its English line: the application names and the formatter's arguments
# (the program fills them in), the inner NULs of a filter, line feeds, and the final marker of a trailing blank.
TOKENS = ["%APPNAME%", "%APPSHORTNAME%", "%s", "%d", "||", "\\n"]

# Chinese, Japanese and Korean may end a label with the full-width colon, whose width holds the blank that
# follows an ASCII colon: "\uFF1A*" stands for ": *" in those files and nowhere else.
FULL_WIDTH_COLON_LANGUAGES = {"Chinese (China)!zhCN.txt", "Japanese!ja.txt", "Korean!ko.txt"}


def ends_in_blank(name, source, line):
    if line.endswith(" *"):
        return True
    return name in FULL_WIDTH_COLON_LANGUAGES and source.endswith(": *") and line.endswith("\uFF1A*")


def check_tokens(name, n, source, line):
    for token in TOKENS:
        if source.count(token) != line.count(token):
            fail(f"{name}:{n}: {token!r} {source.count(token)} times in english.txt, {line.count(token)} here")
    if source.endswith(" *") != ends_in_blank(name, source, line):
        fail(f"{name}:{n}: the final blank and its \"*\" marker must match english.txt")


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        fail(f"{path}: no byte-order mark, please")
    if b"\r" in data or b"\0" in data:
        fail(f"{path}: lines end with LF only and hold no NUL")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(f"{path}: not UTF-8 ({e})")
    if not text.endswith("\n"):
        fail(f"{path}: the last line needs its LF")
    lines = text[:-1].split("\n")
    for n, line in enumerate(lines, 1):
        if not line:
            fail(f"{path}:{n}: blank lines are not lines to the library and would shift the pairing")
    return lines


def builtin_texts(path):
    texts = [unescape(line) for line in read_lines(path)]
    if len(texts) != TEXT_COUNT:
        fail(f"{path}: {len(texts)} texts, {TEXT_COUNT} expected")
    for n, t in enumerate(texts):
        if any(ord(c) > 0x7F or c == "\x01" for c in t):
            fail(f"{path}:{n + 1}: built-in texts are ASCII")
    return texts


def make_block(builtin, out_cpp):
    block = b"".join(t.replace("\0", "\x01").encode("ascii") + b"\0" for t in builtin_texts(builtin))
    if len(block) != TEXT_BYTES:
        fail(f"{builtin}: the texts take {len(block)} bytes, {TEXT_BYTES} expected")
    block += b"\0" * (BLOCK_SIZE - len(block))
    rows = []
    for i in range(0, len(block), 16):
        rows.append("    " + ", ".join(f"0x{b:02x}" for b in block[i:i + 16]) + ",")
    source = (
        "// Generated from builtin_english.txt by tools/translations/make_translations.py; do not edit.\n"
        '#include "shellext/contextmenu/localisation/englishblock.h"\n\n'
        f"const unsigned char BuiltinEnglishBlock[kBuiltinEnglishBlockSize] = {{\n" + "\n".join(rows) + "\n};\n")
    write_if_changed(out_cpp, source.encode("ascii"))


def make_zip(builtin, folder, out_zip):
    known = set(builtin_texts(builtin))
    english = read_lines(os.path.join(folder, "english.txt"))
    if len(english) != LINE_COUNT:
        fail(f"english.txt: {len(english)} lines, {LINE_COUNT} expected")
    for n, line in enumerate(english, 1):
        if unescape(line) not in known:
            fail(f"english.txt:{n}: {line!r} is no built-in text")
    members = ["english.txt"] + LANGUAGES
    for name in LANGUAGES:
        lines = read_lines(os.path.join(folder, name))
        if len(lines) != LINE_COUNT:
            fail(f"{name}: {len(lines)} lines, {LINE_COUNT} expected")
        for n, (source, line) in enumerate(zip(english, lines), 1):
            check_tokens(name, n, source, line)
    tmp = out_zip + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in members:
            with open(os.path.join(folder, name), "rb") as f:
                info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))  # reproducible archive
                info.compress_type = zipfile.ZIP_DEFLATED
                info.flag_bits |= 0x800  # names are UTF-8
                z.writestr(info, f.read())
    os.replace(tmp, out_zip)


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) == 4 and argv[1] == "block":
        make_block(argv[2], argv[3])
    elif len(argv) == 5 and argv[1] == "zip":
        make_zip(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

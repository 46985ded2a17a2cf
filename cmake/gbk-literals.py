#!/usr/bin/env python3
"""Compiler launcher that makes narrow string and character literals GB18030 bytes.

The program's text is GBK everywhere, and its sources are UTF-8. GCC converts narrow literals with
-fexec-charset; a compiler without that option gets its input through this launcher instead:

    gbk-literals.py [launcher...] compiler args... -c source -o object

It expands the source's includes without expanding macros (-E -frewrite-includes, which writes the
dependency file as the build asked), rewrites every non-ASCII character of a narrow literal as the
octal escapes of its GB18030 bytes (u8, u, U and L literals keep their own encodings, as with GCC),
and compiles the result with the original arguments. Comments and everything outside literals stay
as they are, so line numbers and diagnostics still point into the original files.
"""
import os
import re
import subprocess
import sys
import tempfile

# One token of interest at a time: comments, literals with their prefix, and pp-numbers (whose
# digit separators are not character literals). Everything else passes through untouched.
_TOKEN = re.compile(
    r"""//(?:[^\n\\]|\\.|\\\n)*"""
    r"""|/\*.*?\*/"""
    r"""|(?P<prefix>u8R|uR|UR|LR|R|u8|u|U|L)?(?P<quote>["'])"""
    r"""|\.?[0-9](?:[eEpP][+-]|['.\w])*"""
    r"""|[A-Za-z_]\w*""",
    re.S)
_RAW_OPEN = re.compile(r'([^()\\\s"]{0,16})\(')


def _escape(text):
    return "".join(c if ord(c) < 0x80 else
                   "".join("\\%03o" % b for b in c.encode("gb18030")) for c in text)


def _quoted_end(src, start, quote):
    """Index just past the closing quote of a literal whose body starts at start, or None where
    the line ends first (a stray quote in text the compiler skips, such as an #if 0 block)."""
    i = start
    n = len(src)
    while i < n:
        c = src[i]
        if c == quote:
            return i + 1
        if c == "\\":
            i += 2
            continue
        if c == "\n":
            return None
        i += 1
    return None


def transcode(src):
    out = []
    pos = 0
    i = 0
    n = len(src)
    while i < n:
        m = _TOKEN.search(src, i)
        if not m:
            break
        quote = m.group("quote")
        if not quote:
            i = m.end()
            continue
        prefix = m.group("prefix") or ""
        body = m.end()
        if "R" in prefix:
            opener = _RAW_OPEN.match(src, body)
            if not opener:
                raise ValueError("bad raw literal at offset %d" % m.start())
            delim = opener.group(1)
            close = src.find(")" + delim + '"', opener.end())
            if close < 0:
                raise ValueError("unterminated raw literal")
            end = close + len(delim) + 2
            content = src[opener.end():close]
            if prefix == "R" and not content.isascii():
                # A raw literal has no escapes: split it into adjacent literals around each run of
                # non-ASCII characters, which concatenate to the same string.
                pieces = re.split(r"([^\x00-\x7f]+)", content)
                parts = []
                for k, piece in enumerate(pieces):
                    if k % 2:
                        parts.append('"' + _escape(piece) + '"')
                    elif piece:
                        parts.append('R"' + delim + "(" + piece + ")" + delim + '"')
                out.append(src[pos:m.start()])
                out.append(" ".join(parts) if parts else '""')
                pos = end
            i = end
            continue
        end = _quoted_end(src, body, quote)
        if end is None:
            i = body
            continue
        if not prefix and not src[body:end].isascii():
            out.append(src[pos:body])
            out.append(_escape(src[body:end]))
            pos = end
        i = end
    out.append(src[pos:])
    return "".join(out)


_SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c")
_TAKES_VALUE = {"-o", "-MF", "-MT", "-MQ", "-x", "-include", "-isystem", "-I", "-D", "-U",
                "-Xclang", "-target", "--target", "-iquote", "-idirafter", "-imacros"}


def main(argv):
    if len(argv) < 2:
        print("usage: gbk-literals.py compiler args...", file=sys.stderr)
        return 2
    cmd = argv[1:]
    source = None
    output = None
    k = 0
    while k < len(cmd):
        arg = cmd[k]
        if arg in _TAKES_VALUE and k + 1 < len(cmd):
            if arg == "-o":
                output = cmd[k + 1]
            k += 2
            continue
        if not arg.startswith("-") and arg.endswith(_SOURCE_SUFFIXES) and k > 0:
            source = k
        k += 1
    if source is None or "-c" not in cmd:
        return subprocess.call(cmd)

    folder = os.path.dirname(output) if output else None
    fd, expanded = tempfile.mkstemp(suffix=os.path.splitext(cmd[source])[1], dir=folder or None)
    os.close(fd)
    try:
        pre = [a for a in cmd if a != "-c"]
        pre = _drop_option(pre, "-o")
        pre += ["-E", "-frewrite-includes", "-o", expanded]
        status = subprocess.call(pre)
        if status:
            return status
        with open(expanded, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        try:
            text = transcode(text)
        except ValueError as e:
            print("gbk-literals: %s: %s" % (cmd[source], e), file=sys.stderr)
            return 1
        with open(expanded, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
        build = list(cmd)
        build[source] = expanded
        for opt in ("-MF", "-MT", "-MQ"):
            build = _drop_option(build, opt)
        build = [a for a in build if a not in ("-MD", "-MMD")]
        return subprocess.call(build)
    finally:
        try:
            os.unlink(expanded)
        except OSError:
            pass


def _drop_option(args, opt):
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == opt:
            skip = True
            continue
        out.append(a)
    return out


if __name__ == "__main__":
    sys.exit(main(sys.argv))

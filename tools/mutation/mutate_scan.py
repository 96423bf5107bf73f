"""The C++ token scanner of the mutant generator (tools/mutation/mutate_gen.py):
tokens with comments, strings and preprocessor lines skipped, matching
brackets, template brackets, block kinds, and the function or table each
token belongs to."""

import bisect
import re
from dataclasses import dataclass

KEYWORDS = {
    "alignas", "auto", "bool", "break", "case", "char", "class", "const", "constexpr",
    "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "namespace",
    "new", "noexcept", "nullptr", "operator", "private", "public", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "reinterpret_cast", "const_cast",
    "struct", "switch", "template", "this", "true", "typedef", "typename", "union", "unsigned",
    "using", "void", "volatile", "while",
}
# A statement starting with one of these is no expression statement.
NOT_EXPRESSION = KEYWORDS - {"sizeof", "static_cast", "reinterpret_cast", "const_cast", "this"}

PUNCTUATORS = sorted(
    """>>= <<= <=> ->* ... :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= .*
    { } [ ] ( ) ; : ? . , + - * / % & | ^ ! ~ = < > #""".split(),
    key=len, reverse=True)

NUMBER = re.compile(
    r"0[xX][0-9a-fA-F']+[uUlL]*"
    r"|(?:\d[\d']*\.?[\d']*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)[uUlLfF]*")
IDENT = re.compile(r"[A-Za-z_]\w*")

@dataclass
class Token:
    kind: str  # ident number string punct
    text: str
    start: int
    end: int


def tokenize(text):
    tokens = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "#" and line_start:
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 2
                    continue
                if text.startswith("//", i):
                    while i < n and text[i] != "\n":
                        i += 1
                    break
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            tokens.append(Token("string", text[i:j + 1], i, j + 1))
            i = j + 1
            continue
        m = NUMBER.match(text, i)
        if m and (c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit())):
            tokens.append(Token("number", m.group(0), i, m.end()))
            i = m.end()
            continue
        m = IDENT.match(text, i)
        if m:
            tokens.append(Token("ident", m.group(0), i, m.end()))
            i = m.end()
            continue
        for p in PUNCTUATORS:
            if text.startswith(p, i):
                tokens.append(Token("punct", p, i, i + len(p)))
                i += len(p)
                break
        else:
            i += 1
    return tokens


class Source:
    """One file's tokens, with matching brackets, template brackets, block
    kinds and enclosing contexts worked out."""

    def __init__(self, path, text):
        self.path = path
        self.text = text
        self.tokens = tokenize(text)
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
        self.match = {}
        self._match_brackets()
        self.template_close = set()
        self.template_open = set()
        self.template_opener = {}
        self._find_templates()
        self.code_depth = [False] * len(self.tokens)  # inside a code block
        self.block_of = [None] * len(self.tokens)  # index of the innermost {
        self.context = [""] * len(self.tokens)
        self._blocks()
        self.doubles = set(re.findall(r"\bdouble\s*[*&]?\s*(\w+)", text))

    def position(self, offset):
        line = bisect.bisect_right(self.line_starts, offset)
        return line, offset - self.line_starts[line - 1] + 1

    def t(self, i):
        return self.tokens[i].text if 0 <= i < len(self.tokens) else ""

    def _match_brackets(self):
        stack = []
        pairs = {")": "(", "]": "[", "}": "{"}
        for i, tok in enumerate(self.tokens):
            if tok.kind != "punct":
                continue
            if tok.text in "([{":
                stack.append(i)
            elif tok.text in pairs and stack:
                j = stack.pop()
                self.match[i], self.match[j] = j, i

    def _template_end(self, i):
        """Index of the > closing a template argument list opened at i, or None."""
        depth = 0
        j = i + 1
        allowed = {"::", "*", "&", ",", "<", ">", "..."}
        while j < len(self.tokens):
            tok = self.tokens[j]
            if tok.text in ("(", "["):
                j = self.match.get(j, j) + 1
                continue
            if tok.text == ">":
                if depth == 0:
                    return j
                depth -= 1
            elif tok.text == "<":
                depth += 1
            elif tok.kind == "punct" and tok.text not in allowed:
                return None
            j += 1
        return None

    def _find_templates(self):
        for i, tok in enumerate(self.tokens):
            if tok.text != "<" or i == 0 or self.tokens[i - 1].kind != "ident":
                continue
            end = self._template_end(i)
            if end is None:
                continue
            after = self.t(end + 1)
            if after in ("(", "{", "::", ">", ")", ",", ";", "&", "*", "[", "") or (
                    end + 1 < len(self.tokens) and self.tokens[end + 1].kind == "ident"):
                self.template_open.add(i)
                self.template_close.add(end)
                self.template_opener[end] = i

    def _block_kind(self, i):
        prev = self.t(i - 1)
        prev2 = self.t(i - 2)
        if prev in (")", "else", "do", "]", "noexcept", "try") or (
                prev == "const" and prev2 == ")"):
            return "code"
        if prev2 in ("namespace", "struct", "class", "union", "enum") or prev == "namespace":
            return "scope"
        if self.tokens[i - 1].kind == "string" if i > 0 else False:
            return "scope"  # extern "C"
        return "init"

    def _function_name(self, i):
        """Name of the function or lambda whose body opens at token i."""
        j = i - 1
        while self.t(j) in ("const", "noexcept", "override"):
            j -= 1
        if self.t(j) == "]":
            k = self.match.get(j, j) - 1
            while k > 0 and self.t(k) != "=":
                k -= 1
            return self.t(k - 1)
        if self.t(j) == ")":
            k = self.match.get(j, j)
            # A constructor's member initialisers: back to its parameter list.
            while self.t(k - 2) in (":", ",") and self.t(k - 3) == ")":
                k = self.match.get(k - 3, k - 3)
            return self.t(k - 1)
        return self.t(j)

    def _blocks(self):
        stack = []  # (brace index, kind, context)
        scope_names = []
        for i, tok in enumerate(self.tokens):
            if tok.text == "{":
                parent_code = bool(stack) and stack[-1][1] == "code"
                kind = self._block_kind(i)
                if parent_code and kind == "init" and self.t(i - 1) in (";", "{", "}"):
                    kind = "code"
                context = stack[-1][2] if stack else ""
                if kind == "code" and not parent_code:
                    name = self._function_name(i)
                    owner = next((n for k, n in reversed(scope_names) if k), "")
                    context = f"{owner}::{name}" if owner else name
                elif kind == "scope":
                    owner = self.t(i - 1) if self.t(i - 2) in ("struct", "class", "union") else ""
                    scope_names.append((owner, owner))
                stack.append((i, kind, context))
            elif tok.text == "}" and stack:
                _, kind, _ = stack.pop()
                if kind == "scope" and scope_names:
                    scope_names.pop()
            if stack:
                self.code_depth[i] = any(k == "code" for _, k, _ in stack)
                self.block_of[i] = stack[-1][0]
                self.context[i] = stack[-1][2]
        # Outside functions the context is the declaration's name.
        for i in range(len(self.tokens)):
            if not self.context[i]:
                self.context[i] = self._declared_name(i)

    def _declared_name(self, i):
        j = i
        while j > 0 and self.t(j - 1) not in (";", "}", "{") or (
                j > 0 and self.t(j - 1) in ("{", "}") and not self._is_scope_brace(j - 1)):
            j -= 1
        k = j
        while k < len(self.tokens) and k <= i and self.t(k) not in ("=", "[", "{", "("):
            k += 1
        return self.t(k - 1) if k > j else ""

    def _is_scope_brace(self, i):
        if self.t(i) == "{":
            return self._block_kind(i) == "scope"
        j = self.match.get(i)
        return j is not None and self._block_kind(j) == "scope"

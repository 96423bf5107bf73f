"""Single-fault mutants of the library's sources, as a pure function of them.

The token scanner of tools/mutation/mutate_scan.py (comments, strings and preprocessor
lines skipped) finds every place where one of these operators applies:

  ror:OP       a relational operator replaced: < and <=, > and >=, == and !=
  const:+1     an integer literal one up (a real literal one unit in the last
  const:-1     place up), or one down
  swap:-       the operands of a - b or a / b exchanged
  swap:/
  assoc:right  (a op b) op c regrouped as a op (b op c), or back, where the
  assoc:left   operands are reals: the same value in exact arithmetic, another
               rounding
  delete       an expression statement, or an if statement without else,
               removed
  invert       the condition of an if, while or for negated

Each mutant's id is "file:line:column:operator", the place of its first
changed token, so the set and its ids change only where the sources do.
"""

import difflib
import math
import os
import re
from dataclasses import dataclass, field

from mutate_scan import NOT_EXPRESSION, Source  # noqa: F401

# Binary operator precedence, higher binds tighter.
PRECEDENCE = {"*": 10, "/": 10, "%": 10, "+": 9, "-": 9, "<<": 8, ">>": 8, "<": 7, "<=": 7,
              ">": 7, ">=": 7, "==": 6, "!=": 6, "&": 5, "^": 4, "|": 3, "&&": 2, "||": 1}
ROR = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
INVERSE = {"*": "/", "/": "*", "+": "-", "-": "+"}
GROUP = {"*": "mul", "/": "mul", "+": "add", "-": "add"}


@dataclass
class Mutant:
    file: str  # relative to the repository, e.g. src/distance/distance.cpp
    line: int
    col: int
    op: str
    start: int  # character range of the file replaced
    end: int
    replacement: str
    context: str  # the function or table the change is in
    id: str = ""
    diff: str = ""
    extra: dict = field(default_factory=dict)


# --- operands and expressions --------------------------------------------------


def is_operand_end(src, i):
    tok = src.tokens[i] if 0 <= i < len(src.tokens) else None
    if tok is None:
        return False
    if tok.kind == "number":
        return True
    if tok.kind == "ident":
        return tok.text not in NOT_EXPRESSION or tok.text in ("true", "false", "nullptr")
    return tok.text in (")", "]") or (tok.text == ">" and i in src.template_close)


def operand_forward(src, i):
    """Index one past the operand starting at i, or None."""
    t = src.t(i)
    if t in ("-", "!", "~", "+"):
        return operand_forward(src, i + 1)
    if t == "(":
        j = src.match.get(i)
        if j is None:
            return None
        j += 1
    elif i < len(src.tokens) and src.tokens[i].kind == "number":
        j = i + 1
    elif i < len(src.tokens) and src.tokens[i].kind == "ident":
        if src.t(i) in NOT_EXPRESSION and src.t(i) not in ("true", "false", "nullptr"):
            return None
        j = i + 1
        while src.t(j) == "::" and j + 1 < len(src.tokens) and src.tokens[j + 1].kind == "ident":
            j += 2
        if src.t(j) == "<" and j in src.template_open:
            j = src._template_end(j) + 1
    else:
        return None
    while True:
        t = src.t(j)
        if t in ("(", "[") and j in src.match:
            j = src.match[j] + 1
        elif t in (".", "->") and j + 1 < len(src.tokens) and src.tokens[j + 1].kind == "ident":
            j += 2
        else:
            return j


def operand_backward(src, i):
    """Index of the first token of the operand ending at i, or None."""
    j = i
    while True:
        if j < 0:
            return None
        tok = src.tokens[j]
        if tok.text in (")", "]"):
            k = src.match.get(j)
            if k is None:
                return None
            p = k - 1
            if p >= 0 and src.t(p) == ">" and p in src.template_close:
                # static_cast<T>(x): the name before the template arguments.
                j = src.template_opener[p] - 1
            elif p >= 0 and (src.t(p) in (")", "]") or src.tokens[p].kind == "ident"
                             and (src.t(p) not in NOT_EXPRESSION or src.t(p) == "sizeof")):
                j = p  # a call or an index: on to what is called or indexed
                continue
            else:
                return prefix_back(src, k)
            tok = src.tokens[j] if j >= 0 else None
            if tok is None or tok.kind != "ident":
                return None
        if tok.kind == "number":
            return prefix_back(src, j)
        if tok.kind != "ident":
            return None
        if tok.text in NOT_EXPRESSION and tok.text not in ("true", "false", "nullptr", "sizeof",
                                                           "static_cast", "reinterpret_cast",
                                                           "const_cast"):
            return None
        # Back over a qualified name or a member access.
        while src.t(j - 1) in ("::", ".", "->") and j >= 2:
            before = j - 2
            if src.t(before) in (")", "]"):
                j = before
                break
            if src.tokens[before].kind != "ident":
                return None
            j = before
        else:
            return prefix_back(src, j)


def expr_forward(src, i, prec):
    """One past the operands from i joined by operators binding tighter than prec."""
    j = operand_forward(src, i)
    while j is not None and src.t(j) in PRECEDENCE and PRECEDENCE[src.t(j)] > prec and \
            binary_op_at(src, j, PRECEDENCE):
        j = operand_forward(src, j + 1)
    return j


def expr_backward(src, i, prec):
    """First token of the operands ending at i joined by operators binding
    tighter than prec."""
    a = operand_backward(src, i)
    while a is not None and a >= 2 and src.t(a - 1) in PRECEDENCE and \
            PRECEDENCE[src.t(a - 1)] > prec and binary_op_at(src, a - 1, PRECEDENCE):
        a = operand_backward(src, a - 2)
    return a


def prefix_back(src, j):
    """Takes in unary minus or not before an operand starting at j."""
    while src.t(j - 1) in ("-", "!", "~") and not is_operand_end(src, j - 2):
        j -= 1
    return j


def span_text(src, a, b):
    """Source text of tokens [a, b)."""
    return src.text[src.tokens[a].start:src.tokens[b - 1].end]


def is_real(src, a, b):
    for k in range(a, b):
        tok = src.tokens[k]
        if tok.kind == "number" and is_real_literal(tok.text):
            return True
        if tok.kind == "ident" and (tok.text == "double" or tok.text in src.doubles):
            return True
    return False


def is_real_literal(text):
    return not text.lower().startswith("0x") and any(c in text for c in ".eE")


def binary_op_at(src, i, ops):
    tok = src.tokens[i]
    return tok.kind == "punct" and tok.text in ops and is_operand_end(src, i - 1) and (
        tok.text not in ("<", ">") or (i not in src.template_open and i not in src.template_close))


def fits_context(src, a, b, prec):
    """Whether [a, b) is a whole subexpression at this precedence: nothing
    binding tighter pulls at either end."""
    before, after = src.t(a - 1), src.t(b)
    if before in PRECEDENCE and is_operand_end(src, a - 2) and PRECEDENCE[before] >= prec:
        return False
    if before in ("!", "~", ".", "->", "::") or (before in ("-", "+", "*", "&")
                                                 and not is_operand_end(src, a - 2)):
        return False
    if after in PRECEDENCE and PRECEDENCE[after] > prec:
        return False
    if after in ("(", "[", ".", "->", "++", "--"):
        return False
    return True


# --- the operators -------------------------------------------------------------


def number_variants(text):
    """The literal one up and one down, or [] where it is not a plain number."""
    m = re.fullmatch(r"(0[xX][0-9a-fA-F]+|[\d.]+(?:[eE][+-]?\d+)?)([uUlLfF]*)", text.replace("'", ""))
    if not m:
        return []
    body, suffix = m.group(1), m.group(2)
    if is_real_literal(body):
        if "f" in suffix.lower():
            return []
        v = float(body)
        up, down = math.nextafter(v, math.inf), math.nextafter(v, -math.inf)
        return [("const:+1", repr(up) + suffix), ("const:-1", repr(down) + suffix)]
    v = int(body, 16) if body.lower().startswith("0x") else int(body, 10)
    def fmt(x):
        return (hex(x) if body.lower().startswith("0x") else str(x)) + suffix
    out = [("const:+1", fmt(v + 1))]
    if v > 0:
        out.append(("const:-1", fmt(v - 1)))
    elif "u" not in suffix.lower():
        out.append(("const:-1", "(-1)"))
    return out


def statement_end(src, i):
    """Index of the ; ending the statement at i (same block, no parentheses)."""
    j = i
    while j < len(src.tokens):
        t = src.t(j)
        if t in ("(", "[") and j in src.match:
            j = src.match[j] + 1
            continue
        if t == "{":
            if src._block_kind(j) == "code":
                return None
            j = src.match.get(j, j) + 1
            continue
        if t == ";":
            return j
        if t == "}":
            return None
        j += 1
    return None


def is_declaration(src, a, b):
    j = a
    if src.tokens[j].kind != "ident":
        return False
    j += 1
    while src.t(j) == "::" and src.tokens[j + 1].kind == "ident":
        j += 2
    if src.t(j) == "<" and j in src.template_open:
        j = src._template_end(j) + 1
    while src.t(j) in ("*", "&", "const"):
        j += 1
    return j < b and src.tokens[j].kind == "ident"


def statement_starts(src):
    """Indices of tokens that start a statement in a code block."""
    for i, tok in enumerate(src.tokens):
        if not src.code_depth[i] or tok.text == "{":
            continue
        block = src.block_of[i]
        if block is None or src._block_kind(block) != "code" and not (
                src.t(block - 1) in (";", "{", "}")):
            continue
        prev = src.t(i - 1)
        if prev in (";", "{", "}", "else") or (prev == ")" and src.t(src.match.get(i - 1, 0) - 1)
                                                in ("if", "for", "while")):
            # A ; inside a for header is no statement boundary.
            if prev == ";" and _inside_parens(src, i):
                continue
            if prev == "{" and src._block_kind(i - 1) != "code":
                continue
            if prev == "}" and src._block_kind(src.match.get(i - 1, i - 1)) != "code":
                continue
            yield i


def _inside_parens(src, i):
    block = src.block_of[i]
    depth = 0
    for k in range(block + 1 if block is not None else 0, i):
        if src.t(k) == "(":
            depth += 1
        elif src.t(k) == ")":
            depth -= 1
    return depth > 0


def body_end(src, i):
    """Index of the last token of the statement starting at i (an if's whole
    body), or None."""
    t = src.t(i)
    if t == "{":
        return src.match.get(i)
    if t in ("if", "for", "while"):
        close = src.match.get(i + 1)
        if close is None:
            return None
        end = body_end(src, close + 1)
        if end is not None and t == "if" and src.t(end + 1) == "else":
            return body_end(src, end + 2)
        return end
    return statement_end(src, i)


def mutants_of(src):
    out = []

    def add(op, a, b, replacement, at=None):
        tok = src.tokens[a if at is None else at]
        line, col = src.position(tok.start)
        start, end = src.tokens[a].start, src.tokens[b].end
        out.append(Mutant(src.path, line, col, op, start, end, replacement, src.context[a]))

    for i, tok in enumerate(src.tokens):
        # Relational operators.
        if tok.kind == "punct" and tok.text in ROR and binary_op_at(src, i, ROR):
            add("ror:" + ROR[tok.text], i, i, ROR[tok.text])
        # Constants.
        if tok.kind == "number" and not (src.t(i - 1) == "[" and src.t(i - 2) == "["):
            for op, text in number_variants(tok.text):
                add(op, i, i, text)
        # Swapped operands of - and /.
        if tok.kind == "punct" and tok.text in ("-", "/") and binary_op_at(src, i, ("-", "/")):
            prec = PRECEDENCE[tok.text]
            a = expr_backward(src, i - 1, prec)
            b = expr_forward(src, i + 1, prec)
            if a is not None and b is not None and fits_context(src, a, b, prec):
                left, right = span_text(src, a, i), span_text(src, i + 1, b)
                add("swap:" + tok.text, a, b - 1, f"{right} {tok.text} {left}")
        # Regrouped real arithmetic: (x op1 y) op2 z and x op1 (y op2 z).
        if tok.kind == "punct" and tok.text in GROUP and binary_op_at(src, i, GROUP):
            regroup(src, i, add)

    # Statements deleted.
    for i in statement_starts(src):
        t = src.t(i)
        if t == "if":
            end = body_end(src, i)
            if end is None or src.t(end + 1) == "else":
                continue
            if _contains_else(src, i, end):
                continue
            add("delete", i, end, ";")
        elif t in ("break", "continue") or (t == "return" and src.t(i + 1) == ";"):
            add("delete", i, i + 1 if t == "return" else i + 1, ";")
        elif t not in NOT_EXPRESSION:
            end = statement_end(src, i)
            if end is None or is_declaration(src, i, end):
                continue
            add("delete", i, end, ";")

    # Conditions inverted.
    for i, tok in enumerate(src.tokens):
        if tok.text in ("if", "while") and src.t(i + 1) == "(" and src.code_depth[i]:
            close = src.match.get(i + 1)
            if close is None or close == i + 2:
                continue
            inner = span_text(src, i + 2, close)
            add("invert", i + 2, close - 1, f"!({inner})", at=i)
        elif tok.text == "for" and src.t(i + 1) == "(" and src.code_depth[i]:
            close = src.match.get(i + 1)
            semis = [k for k in range(i + 2, close or i) if src.t(k) == ";"
                     and not _nested(src, i + 1, k)]
            if len(semis) == 2 and semis[1] > semis[0] + 1:
                inner = span_text(src, semis[0] + 1, semis[1])
                add("invert", semis[0] + 1, semis[1] - 1, f"!({inner})", at=i)

    # Ids, with a suffix where two mutants would share one.
    seen = {}
    for m in out:
        base = f"{m.file}:{m.line}:{m.col}:{m.op}"
        seen[base] = seen.get(base, 0) + 1
        m.id = base if seen[base] == 1 else f"{base}#{seen[base]}"
    return out


def _nested(src, open_paren, k):
    depth = 0
    for j in range(open_paren + 1, k):
        if src.t(j) in ("(", "[", "{"):
            depth += 1
        elif src.t(j) in (")", "]", "}"):
            depth -= 1
    return depth != 0


def _contains_else(src, a, b):
    return any(src.t(k) == "else" for k in range(a, b + 1))


def regroup(src, i, add):
    op2 = src.t(i)
    prec = PRECEDENCE[op2]
    # (x op1 y) op2 z, or x op1 y op2 z, into x op1 (y op2' z).
    a_end = i - 1
    if src.t(a_end) == ")" and a_end in src.match:
        open_ = src.match[a_end]
        inner = _split_two(src, open_ + 1, a_end, prec)
        grouped = inner is not None and not (
            open_ > 0 and (src.tokens[open_ - 1].kind == "ident" and src.t(open_ - 1) not in
                           NOT_EXPRESSION or src.t(open_ - 1) in (">", "]")))
        if grouped:
            x0, op1_at, y1 = inner
            z1 = expr_forward(src, i + 1, prec)
            if z1 is not None and fits_context(src, open_, z1, prec):
                _regroup_right(src, add, open_, z1 - 1, (x0, op1_at, y1), i, z1)
    else:
        y0 = expr_backward(src, a_end, prec)
        if y0 is not None and src.t(y0 - 1) in GROUP and GROUP[src.t(y0 - 1)] == GROUP[op2] and \
                is_operand_end(src, y0 - 2):
            x0 = expr_backward(src, y0 - 2, prec)
            z1 = expr_forward(src, i + 1, prec)
            if x0 is not None and z1 is not None and fits_context(src, x0, z1, prec):
                _regroup_right(src, add, x0, z1 - 1, (x0, y0 - 1, a_end + 1), i, z1)
    # x op1 (y op2 z) into (x op1 y) op2' z, with op1 the operator at i.
    if src.t(i + 1) == "(" and (i + 1) in src.match:
        close = src.match[i + 1]
        inner = _split_two(src, i + 2, close, prec)
        x0 = expr_backward(src, i - 1, prec)
        if inner is not None and x0 is not None and fits_context(src, x0, close + 1, prec):
            y0, op_at, z1 = inner
            if is_real(src, x0, close + 1):
                op1 = op2
                op_in = src.t(op_at)
                new_op = op_in if op1 in ("*", "+") else INVERSE[op_in]
                x, y, z = span_text(src, x0, i), span_text(src, y0, op_at), span_text(src, op_at + 1, z1)
                add("assoc:left", x0, close, f"({x} {op1} {y}) {new_op} {z}")


def _split_two(src, a, b, prec):
    """[a, b) as x op y with one operator of this precedence group, else None."""
    x1 = expr_forward(src, a, prec)
    if x1 is None or x1 >= b or src.t(x1) not in GROUP or PRECEDENCE[src.t(x1)] != prec:
        return None
    y1 = expr_forward(src, x1 + 1, prec)
    if y1 != b:
        return None
    return a, x1, b


def _regroup_right(src, add, a, last, parts, op2_at, z1):
    x0, op1_at, y1 = parts
    if not is_real(src, a, last + 1):
        return
    op1, op2 = src.t(op1_at), src.t(op2_at)
    new_op = op2 if op1 in ("*", "+") else INVERSE[op2]
    x = span_text(src, x0, op1_at)
    y = span_text(src, op1_at + 1, y1)
    z = span_text(src, op2_at + 1, z1)
    add("assoc:right", a, last, f"{x} {op1} ({y} {new_op} {z})")


# --- the whole set ---------------------------------------------------------------

SOURCE_SUFFIXES = (".cpp", ".h")


def source_files(root, src_dir="src"):
    files = []
    for dirpath, _, names in os.walk(os.path.join(root, src_dir)):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(files)


def all_mutants(root, src_dir="src"):
    mutants = []
    sources = {}
    for rel in source_files(root, src_dir):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            text = f.read()
        src = Source(rel, text)
        sources[rel] = src
        for m in mutants_of(src):
            mutated = text[:m.start] + m.replacement + text[m.end:]
            if mutated == text:
                continue
            m.diff = "".join(difflib.unified_diff(
                text.splitlines(True), mutated.splitlines(True), f"a/{rel}", f"b/{rel}", n=1))
            mutants.append(m)
    return mutants, sources


def apply(root, m):
    with open(os.path.join(root, m.file), encoding="utf-8") as f:
        text = f.read()
    return text[:m.start] + m.replacement + text[m.end:]

#!/usr/bin/env python3
"""Checks the wavelength graphs that `d5813 demo --svg DIR` draws.

  check_svg.py --dir DIR [--committed SVG]... -- COMMAND...

COMMAND runs d5813 (under wine for the Windows build). Both files must be
XML; the vertical axis of each must carry the graph scale that the library
gave the demo session (step and lower bound, as its JSON reports them and as
`d5813 graph-scale` computes them again from the data range), with six
division labels lower + k * step; the axes have titles with units, and the
graphs a legend and their data. Each --committed file must equal the one of
its name drawn, byte for byte.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
problems = []


def check(condition, message):
    if not condition:
        problems.append(message)
    return condition


def run(command, *args):
    result = subprocess.run(command + list(args), capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command + list(args))}: status {result.returncode}\n{result.stderr}")
    return result.stdout


def texts(root, cls):
    return [e.text or "" for e in root.iter(SVG + "text") if e.get("class") == cls]


def decimals(label):
    return len(label.split(".")[1]) if "." in label else 0


def check_graph(path, scale, unit, command, series_check):
    name = os.path.basename(path)
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        check(False, f"{name}: not XML: {e}")
        return
    check(root.tag == SVG + "svg", f"{name}: root element is {root.tag}")

    # The scale drawn is the library's: as the demo reported it, and as
    # graph-scale computes it again from the same data range.
    again = json.loads(run(command, "graph-scale", repr(scale["max"]), repr(scale["min"]), "--json"))
    check(again["step"] == scale["step"] and again["lower_bound"] == scale["lower_bound"],
          f"{name}: graph-scale gives {again['step']}, {again['lower_bound']} for the data range")
    axis = [g for g in root.iter(SVG + "g") if g.get("class") == "value-axis"]
    if not check(len(axis) == 1, f"{name}: {len(axis)} value axes"):
        return
    step, lower = scale["step"], scale["lower_bound"]
    check(float(axis[0].get("data-step")) == step, f"{name}: axis step {axis[0].get('data-step')}, library {step}")
    check(float(axis[0].get("data-lower")) == lower,
          f"{name}: axis lower bound {axis[0].get('data-lower')}, library {lower}")
    check(axis[0].get("data-divisions") == "5", f"{name}: {axis[0].get('data-divisions')} divisions")

    labels = texts(root, "value-tick")
    if check(len(labels) == 6, f"{name}: {len(labels)} division labels, expected 6"):
        for k, label in enumerate(labels):
            value = lower + k * step
            check(abs(float(label) - value) <= 0.5 * 10 ** -decimals(label),
                  f"{name}: division {k} reads {label}, the scale gives {value!r}")
        check(labels == scale["division_labels"], f"{name}: labels {labels}, JSON {scale['division_labels']}")

    check(texts(root, "wavelength-tick") == [str(nm) for nm in range(1300, 1661, 60)],
          f"{name}: wavelength ticks {texts(root, 'wavelength-tick')}")
    check(texts(root, "wavelength-title") == ["wavelength (nm)"], f"{name}: wavelength axis title")
    titles = texts(root, "value-title")
    check(len(titles) == 1 and titles[0].endswith(f"({unit})"), f"{name}: value axis title {titles}")
    check(len(texts(root, "legend-entry")) >= 1, f"{name}: no legend")
    series_check(name, root, step, lower)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--committed", action="append", default=[])
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.dir, ignore_errors=True)
    demo = json.loads(run(args.command, "demo", "--json", "--svg", args.dir))

    def y_value(y, step, lower):
        # Plot area from y = 370 (lower) to y = 50 (lower + 5 step).
        return lower + (370 - y) / 320 * 5 * step

    def spectral_series(name, root, step, lower):
        markers = [c for c in root.iter(SVG + "circle") if c.get("class") == "marker"]
        att = [s["db_per_km"] for s in demo["spectral_attenuation"]["slots"]]
        check(len(markers) == len(att), f"{name}: {len(markers)} markers for {len(att)} traces")
        for m, a in zip(markers, att):
            check(abs(y_value(float(m.get("cy")), step, lower) - a) < step / 100,
                  f"{name}: marker at y {m.get('cy')} for {a}")

    def dispersion_series(name, root, step, lower):
        lines = [p for p in root.iter(SVG + "polyline") if p.get("class") == "series"]
        if not check(len(lines) == 1, f"{name}: {len(lines)} curves"):
            return
        points = [tuple(map(float, p.split(","))) for p in lines[0].get("points").split()]
        curve = demo["dispersion"]["graph_data"]
        check(len(points) == 451 == len(curve), f"{name}: {len(points)} points, graph_data {len(curve)}")
        for (x, y), v in zip(points, curve):
            check(abs(y_value(y, step, lower) - v) < step / 100, f"{name}: point at y {y} for {v}")

    check_graph(os.path.join(args.dir, "spectral.svg"), demo["spectral_attenuation"]["graph_scale"],
                "dB/km", args.command, spectral_series)
    check_graph(os.path.join(args.dir, "dispersion.svg"), demo["dispersion"]["graph_scale"],
                "ps/(nm km)", args.command, dispersion_series)

    for committed in args.committed:
        drawn = os.path.join(args.dir, os.path.basename(committed))
        with open(drawn, "rb") as a, open(committed, "rb") as b:
            check(a.read() == b.read(), f"{drawn} differs from {committed}: copy it there")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

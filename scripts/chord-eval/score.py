#!/usr/bin/python3
"""Scores chord and downbeat estimates of the corpus against its references with
mir_eval's rules: major/minor and sevenths weighted chord symbol recall (over the
whole reference duration, pieces pooled by duration) and downbeat F-measure (70 ms).

usage: score.py CORPUS_DIR EST_DIR [--baseline BASE_DIR]
EST_DIR holds NAME.majmin.json and NAME.sevenths.json from `kalderin --extended`;
BASE_DIR holds NAME.lab of the default per-bar analysis.
"""
import glob
import json
import os
import sys

import mir_eval
import numpy as np


def load_lab(path):
    intervals, labels = mir_eval.io.load_labeled_intervals(path)
    return intervals, labels


def extended_estimate(path):
    with open(path) as f:
        data = json.load(f)
    if isinstance(data, list):
        data = data[0]
    if "chords" not in data:
        return None
    intervals = np.array([[c["start"], c["end"]] for c in data["chords"]], dtype=float)
    labels = [c["label"] for c in data["chords"]]
    return intervals, labels, data


def recall(ref, est, rule):
    """(weighted correct seconds, counted seconds) under one comparison rule."""
    ref_int, ref_lab = ref
    est_int, est_lab = est
    est_int, est_lab = mir_eval.util.adjust_intervals(est_int, est_lab, ref_int.min(), ref_int.max(),
                                                      mir_eval.chord.NO_CHORD, mir_eval.chord.NO_CHORD)
    merged, r, e = mir_eval.util.merge_labeled_intervals(ref_int, ref_lab, est_int, est_lab)
    durations = mir_eval.util.intervals_to_durations(merged)
    comparison = getattr(mir_eval.chord, rule)(r, e)
    counted = comparison >= 0
    return float(np.sum(durations[counted] * comparison[counted])), float(np.sum(durations[counted]))


def main():
    corpus, est_dir = sys.argv[1], sys.argv[2]
    base_dir = sys.argv[sys.argv.index("--baseline") + 1] if "--baseline" in sys.argv else None
    totals = {}

    def add(key, value):
        a, b = totals.get(key, (0.0, 0.0))
        totals[key] = (a + value[0], b + value[1])

    rows = []
    f_measures = {"refined": [], "detected": []}
    for ref_path in sorted(glob.glob(os.path.join(corpus, "*.lab"))):
        name = os.path.basename(ref_path)[:-4]
        with open(os.path.join(corpus, name + ".json")) as f:
            info = json.load(f)
        ref = load_lab(ref_path)
        row = {"piece": name, "meter": info["meter"], "change": info["change"]}
        majmin = extended_estimate(os.path.join(est_dir, name + ".majmin.json"))
        sevenths = extended_estimate(os.path.join(est_dir, name + ".sevenths.json"))
        if majmin:
            r = recall(ref, majmin[:2], "majmin")
            add("majmin", r)
            row["majmin"] = r[0] / r[1] if r[1] else float("nan")
            ref_db = np.array(info["downbeats"])
            est_db = np.array(majmin[2]["downbeats"])
            f = mir_eval.beat.f_measure(ref_db, est_db)
            f_measures["refined"].append(f)
            row["downbeat_f"] = f
            row["meter_est"] = "%d (detected %d)" % (majmin[2]["meter"], majmin[2]["meter_spec"])
        if sevenths:
            r7 = recall(ref, sevenths[:2], "sevenths")
            rm = recall(ref, sevenths[:2], "majmin")
            add("sevenths_all", r7)
            add("majmin_with_sevenths_vocabulary", rm)
            if info["sevenths"]:
                add("sevenths", r7)
            row["sevenths"] = r7[0] / r7[1] if r7[1] else float("nan")
        if base_dir and os.path.exists(os.path.join(base_dir, name + ".lab")):
            est = load_lab(os.path.join(base_dir, name + ".lab"))
            add("baseline_majmin", recall(ref, est, "majmin"))
        rows.append(row)

    print("%-24s %-5s %-6s %-8s %-9s %-11s %s" % ("piece", "meter", "change", "majmin", "sevenths", "downbeat F",
                                                "meter found"))
    for row in rows:
        print("%-24s %-5s %-6s %-8s %-9s %-11s %s" % (
            row["piece"], row["meter"], row["change"],
            "%.3f" % row.get("majmin", float("nan")), "%.3f" % row.get("sevenths", float("nan")),
            "%.3f" % row.get("downbeat_f", float("nan")), row.get("meter_est", "")))
    print()
    summary = {k: v[0] / v[1] for k, v in totals.items() if v[1] > 0}
    if f_measures["refined"]:
        summary["downbeat_f"] = float(np.mean(f_measures["refined"]))
    for k in ["majmin", "sevenths", "sevenths_all", "majmin_with_sevenths_vocabulary", "downbeat_f", "baseline_majmin"]:
        if k in summary:
            print("%-34s %.4f" % (k, summary[k]))
    if "--json" in sys.argv:
        print(json.dumps(summary))


if __name__ == "__main__":
    main()

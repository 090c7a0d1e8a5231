"""Table cells shared by the rows: a failed run's cell and a share of a core."""


def f_rate(r):
    """The cell of a run that failed, or None when it has figures."""
    if not r or "failed" in r:
        return "failed: " + (r or {}).get("failed", "no run")[:40]
    return None


def cpu_pct(r):
    bad = f_rate(r)
    return bad if bad else f"{r['cpu'] / r['seconds'] * 100:.2f}% of a core"

"""Pixel checks shared by the screen tests that run under Wine on an X display
(tests/ui/screen_test.py, tests/app/program_test.py): screenshots, the
expected colour of skin pixels over the known-colour backdrop, and the
sampling of a skin's clear, half-transparent and opaque pixels."""
import io
import subprocess

from PIL import Image

BACKDROP = (32, 96, 192)


def screenshot():
    data = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def blend(rgba, under):
    r, g, b, a = rgba
    return tuple((c * a + u * (255 - a) + 127) // 255 for c, u in zip((r, g, b), under))


def close(p, q, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(p, q))


def composite(base, *layers):
    """base RGBA with RGBA layers (image, (x, y)) over it, flattened on the backdrop."""
    out = base.copy()
    for image, at in layers:
        out.alpha_composite(image, at)
    flat = Image.new("RGBA", out.size, BACKDROP + (255,))
    flat.alpha_composite(out)
    return flat.convert("RGB")


def mean_difference(a, b):
    pa, pb = list(a.getdata()), list(b.getdata())
    return sum(abs(x - y) for p, q in zip(pa, pb) for x, y in zip(p, q)) / (3 * len(pa))


def alpha_samples(skin, step, free):
    """Points of skin on a grid of step pixels where free(x, y), by kind: "clear"
    (alpha 0), "opaque" (255) and "half" (40 to 215)."""
    samples = {"half": [], "clear": [], "opaque": []}
    for y in range(0, skin.height, step):
        for x in range(0, skin.width, step):
            if not free(x, y):
                continue
            a = skin.getpixel((x, y))[3]
            kind = "clear" if a == 0 else "opaque" if a == 255 else "half" if 40 <= a <= 215 else None
            if kind:
                samples[kind].append((x, y))
    return samples


def alpha_mismatches(shot, skin, samples, x0, y0):
    """One line per kind of sample where more than 3% of the screen pixels (skin
    at x0, y0) are not the skin blended over the backdrop; none when it shows."""
    report = []
    for kind, points in samples.items():
        wrong = [p for p in points
                 if not close(shot.getpixel((x0 + p[0], y0 + p[1])), blend(skin.getpixel(p), BACKDROP), 10)]
        if len(wrong) > len(points) * 0.03:
            p = wrong[0]
            report.append(f"{kind}: {len(wrong)}/{len(points)} wrong, e.g. at {p} screen "
                          f"{shot.getpixel((x0 + p[0], y0 + p[1]))} expected {blend(skin.getpixel(p), BACKDROP)}")
    return report

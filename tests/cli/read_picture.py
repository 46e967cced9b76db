#!/usr/bin/python3
"""Reads page pictures back for the end-to-end tests (PIL).

    read_picture.py size FILE...        "W H" per file
    read_picture.py ink FILE            the box of every pixel that is not the corner's colour,
                                        "left top right bottom", or "none"
    read_picture.py count FILE R G B T  pixels within T of the colour (each channel)
    read_picture.py pixel FILE X Y      "R G B" of one pixel
"""
import sys

from PIL import Image


def rgb(path):
    return Image.open(path).convert("RGB")


def main():
    mode = sys.argv[1]
    if mode == "size":
        for path in sys.argv[2:]:
            with Image.open(path) as image:
                print(image.size[0], image.size[1])
    elif mode == "ink":
        image = rgb(sys.argv[2])
        corner = image.getpixel((0, 0))
        background = Image.new("RGB", image.size, corner)
        from PIL import ImageChops
        box = ImageChops.difference(image, background).getbbox()
        print("none" if box is None else "%d %d %d %d" % box)
    elif mode == "count":
        image = rgb(sys.argv[2])
        r, g, b, t = (int(v) for v in sys.argv[3:7])
        n = sum(1 for p in image.getdata()
                if abs(p[0] - r) <= t and abs(p[1] - g) <= t and abs(p[2] - b) <= t)
        print(n)
    elif mode == "pixel":
        image = rgb(sys.argv[2])
        print("%d %d %d" % image.getpixel((int(sys.argv[3]), int(sys.argv[4]))))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Draws the GUI program's images into images/ at the sizes the program uses them.

Run once after a change, with Debian's Python and python3-pil (/usr/bin/python3 draw_images.py); the images are committed beside this script.
"""
import math
import os
import random

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")

RED = (204, 0, 0)
TEAL = (0, 150, 160)
GREEN = (40, 160, 60)


def save(image, name, **options):
    image.save(os.path.join(OUT, name), **options)


def plain(name, size, colour):
    save(Image.new("RGB", size, colour), name, quality=92)


def patterned_red(name, size):
    # Red with a fine diagonal weave.
    image = Image.new("RGB", size, (200, 16, 16))
    draw = ImageDraw.Draw(image)
    for x in range(-size[1], size[0], 4):
        draw.line([(x, 0), (x + size[1], size[1])], fill=(214, 36, 36))
        draw.line([(x + size[1], 0), (x, size[1])], fill=(186, 8, 8))
    save(image, name, quality=92)


def down_arrow():
    image = Image.new("RGBA", (25, 40), (0, 0, 0, 0))
    ImageDraw.Draw(image).polygon([(6, 16), (19, 16), (12, 25)], fill=(64, 64, 64, 255))
    save(image, "down.png")


def check_box(name, ticked):
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([2, 2, 29, 29], radius=4, outline=(120, 120, 120, 255), width=2,
                           fill=(229, 0, 0, 255) if ticked else (255, 255, 255, 255))
    if ticked:
        draw.line([(8, 16), (14, 22), (24, 10)], fill=(255, 255, 255, 255), width=3)
    save(image, name)


def icon(name, colour, mark):
    scale = 4  # drawn large and scaled down for smooth edges
    size = 48 * scale
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    width = 3 * scale
    draw.ellipse([2 * scale, 2 * scale, size - 2 * scale, size - 2 * scale], outline=colour + (255,), width=width)
    c = size // 2
    if mark == "bar":
        draw.line([(c, 14 * scale), (c, 34 * scale)], fill=colour + (255,), width=width)
    elif mark == "exclamation":
        draw.line([(c, 12 * scale), (c, 29 * scale)], fill=colour + (255,), width=width)
        draw.ellipse([c - 2 * scale, 33 * scale, c + 2 * scale, 37 * scale], fill=colour + (255,))
    elif mark == "question":
        draw.arc([17 * scale, 11 * scale, 31 * scale, 25 * scale], 180, 90, fill=colour + (255,), width=width)
        draw.line([(c, 25 * scale), (c, 30 * scale)], fill=colour + (255,), width=width)
        draw.ellipse([c - 2 * scale, 33 * scale, c + 2 * scale, 37 * scale], fill=colour + (255,))
    elif mark == "tick":
        draw.line([(14 * scale, 25 * scale), (21 * scale, 32 * scale), (34 * scale, 17 * scale)],
                  fill=colour + (255,), width=width, joint="curve")
    elif mark == "cross":
        draw.line([(16 * scale, 16 * scale), (32 * scale, 32 * scale)], fill=colour + (255,), width=width)
        draw.line([(32 * scale, 16 * scale), (16 * scale, 32 * scale)], fill=colour + (255,), width=width)
    save(image.resize((48, 48), Image.LANCZOS), name)


def loading_gif():
    # Three dots, the bright one walking from left to right.
    frames = []
    for step in range(3):
        frame = Image.new("P", (16, 11), 0)
        frame.putpalette([255, 255, 255, 180, 180, 180, 229, 0, 0] + [0] * (256 - 3) * 3)
        draw = ImageDraw.Draw(frame)
        for dot in range(3):
            x = 1 + dot * 5
            draw.ellipse([x, 4, x + 3, 7], fill=2 if dot == step else 1)
        frames.append(frame)
    frames[0].save(os.path.join(OUT, "loading.gif"), save_all=True, append_images=frames[1:], duration=200,
                   loop=0, transparency=0, disposal=2)


def start_ui():
    width, height = 1280, 720
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    cx, cy = width / 2, height / 2
    for y in range(height):
        for x in range(width):
            d = math.hypot(x - cx, y - cy) / math.hypot(cx, cy)
            pixels[x, y] = (int(150 - 100 * d), int(10 - 8 * d), int(14 - 10 * d))
    draw = ImageDraw.Draw(image)
    yellow = (250, 200, 40)
    # The emblem: two arrows chasing each other round a circle.
    box = [cx - 90, 170, cx + 90, 350]
    draw.arc(box, 20, 160, fill=yellow, width=16)
    draw.arc(box, 200, 340, fill=yellow, width=16)
    for angle in (160, 340):
        a = math.radians(angle)
        px, py = cx + 90 * math.cos(a), 260 + 90 * math.sin(a)
        t = a + math.pi / 2
        draw.polygon([(px + 22 * math.cos(a), py + 22 * math.sin(a)),
                      (px - 22 * math.cos(a), py - 22 * math.sin(a)),
                      (px + 30 * math.cos(t), py + 30 * math.sin(t))], fill=yellow)
    title = font(56)
    tagline = font(28)
    for text, face, y, colour in (("NETWORK PTZ KEYBOARD", title, 410, (255, 255, 255)),
                                  ("Find, connect and steer your cameras", tagline, 490, (240, 200, 200))):
        left, top, right, bottom = draw.textbbox((0, 0), text, font=face)
        draw.text((cx - (right - left) / 2, y), text, font=face, fill=colour)
    save(image, "start_ui.jpg", quality=88)


def font(size):
    for path in ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def main():
    os.makedirs(OUT, exist_ok=True)
    random.seed(0)
    patterned_red("sidebar_on_bg.jpg", (210, 100))
    plain("button_on.jpg", (165, 50), (229, 0, 0))
    plain("button_off.jpg", (165, 50), (255, 255, 255))
    plain("input_bg.jpg", (350, 40), (238, 238, 238))
    down_arrow()
    check_box("checkbox.png", True)
    check_box("checkboxno.png", False)
    icon("information.png", TEAL, "bar")
    icon("warning.png", RED, "exclamation")
    icon("question.png", GREEN, "question")
    icon("success.png", GREEN, "tick")
    icon("error.png", RED, "cross")
    loading_gif()
    start_ui()


if __name__ == "__main__":
    main()

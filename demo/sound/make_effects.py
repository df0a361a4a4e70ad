#!/usr/bin/env python3
"""Makes the demo's sound effects and its voice line with nothing but the standard library (wave and struct):

  sound/chime.wav        0.6 s  two bell-like notes, played once
  sound/rain.wav         1.0 s  soft filtered noise that loops without a seam (its ends meet)
  sound/voice_hello.wav  1.2 s  a voiced "a-i-u" hum shaped like speech, the demo's voice line

Run from anywhere; the outputs are committed.
"""
import math
import os
import random
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def write(name, samples):
    with wave.open(os.path.join(HERE, name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def chime():
    samples = []
    for start, freq in ((0.0, 1318.5), (0.18, 1046.5)):
        for i in range(int(RATE * 0.6)):
            t = i / RATE
            index = int((start + t) * RATE)
            while len(samples) <= index:
                samples.append(0.0)
            samples[index] += 0.3 * math.exp(-t * 7) * (math.sin(2 * math.pi * freq * t) +
                                                          0.3 * math.sin(2 * math.pi * freq * 2.76 * t))
    return samples[: int(RATE * 0.6)]


def rain():
    random.seed(7)
    count = RATE
    noise = [random.uniform(-1, 1) for _ in range(count)]
    # A low-pass over the circular buffer, so that the loop's end flows into its start.
    out = [0.0] * count
    level = 0.0
    for _ in range(2):
        for i in range(count):
            level += 0.08 * (noise[i] - level)
            out[i] = level
    return [0.5 * s for s in out]


def voice():
    samples = []
    phase = 0.0
    # Formants of "a", "i", "u" in turn, on a pitch that falls like a spoken phrase.
    vowels = ((800, 1200), (300, 2300), (350, 1250))
    length = int(RATE * 1.2)
    for i in range(length):
        t = i / RATE
        pitch = 180 - 40 * t
        phase += pitch / RATE
        vowel = vowels[min(2, int(t / 0.4))]
        source = (phase % 1.0) * 2 - 1
        tone = sum(math.sin(2 * math.pi * f * t) * 0.5 for f in vowel) * (0.5 + 0.5 * source)
        envelope = min(1.0, t * 20, (1.2 - t) * 10) * (0.7 + 0.3 * math.sin(2 * math.pi * 2.5 * t))
        samples.append(0.25 * tone * envelope)
    return samples


write("chime.wav", chime())
write("rain.wav", rain())
write("voice_hello.wav", voice())

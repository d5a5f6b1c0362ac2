#!/usr/bin/env python3
# Writes random buffers of every length from 0 to 300 and their encodings by Python's base64
# module, for the Base64 test to compare against: one line per buffer, "<bytes in hex> <base64>"
# (the empty buffer gives a line of one space).
import base64
import random

generator = random.Random(20240611)
for length in range(301):
    data = bytes(generator.randrange(256) for _ in range(length))
    print(data.hex(), base64.b64encode(data).decode())

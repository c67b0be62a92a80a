"""Whitespace-separated numbers read in order, as the test programs write
them for the freeform checkers."""
import sys


class Numbers:
    def __init__(self, text=None):
        self.data = (sys.stdin.read() if text is None else text).split()
        self.pos = 0

    def more(self):
        return self.pos < len(self.data)

    def take(self, n):
        out = [float(v) for v in self.data[self.pos:self.pos + n]]
        self.pos += n
        return out

#!/usr/bin/env python3
import sys
print(open(sys.argv[1]+"/facts.txt").read())
sys.exit(1)

"""Plain Python codecs with the behaviour of the extension modules.

A baseline for the benchmark and for differential tests; the library never
imports this package.
"""

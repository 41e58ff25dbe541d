"""Codec library for the ZARN protocol spoken by Korvel smart electricity meters."""

"""Codec modules, one per record format."""

"""The configuration file named by CS2_QUORVIS_CONFIG and its HTTP paths."""

from configuration.config_store import ConfigStore, MASK_PREFIX, SecretFilter

__all__ = ["ConfigStore", "MASK_PREFIX", "SecretFilter"]

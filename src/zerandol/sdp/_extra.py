"""The one place that imports the optional `solve` extra, so a missing package
is reported with the install command instead of a bare ImportError."""

import importlib
from types import ModuleType

INSTALL_HINT = 'pip install "zerandol[solve]" (from a source checkout: pip install ".[solve]")'


class MissingExtraError(ImportError):
    """A package of an optional extra of zerandol is not installed."""


def require(module: str) -> ModuleType:
    """Import `module`, or raise MissingExtraError naming what to install."""
    try:
        return importlib.import_module(module)
    except ImportError:
        # The import machinery's own chain says nothing the message does not.
        raise MissingExtraError(
            f"solving relaxations needs the package {module.split('.')[0]!r}, which is not installed; "
            f"install it with: {INSTALL_HINT}",
            name=module,
        ) from None

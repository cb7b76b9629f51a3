"""Re-export of native submodules under the public module paths."""

from types import ModuleType
from typing import Any


def reexport(namespace: dict[str, Any], *modules: ModuleType) -> list[str]:
    """Copy every name of each module's ``__all__`` into ``namespace``; return all names in order."""
    names = [name for module in modules for name in module.__all__]
    for module in modules:
        namespace.update({name: getattr(module, name) for name in module.__all__})
    return names

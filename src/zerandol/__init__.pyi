"""zerandol: fast moment-hierarchy relaxations of polynomial optimisation problems."""

__all__ = ["FatalInternalError"]
__version__: str

class FatalInternalError(BaseException):
    """A broken internal invariant; not an `Exception`, so ordinary handlers let it through."""

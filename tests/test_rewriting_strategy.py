"""RewritingStrategy: two members made with the class, compared by identity."""

import pytest

from zerandol.polynomials import RewritingStrategy

MEMBERS = [("None", 0), ("Greedy", 1)]


@pytest.mark.parametrize("name, value", MEMBERS, ids=[m[0] for m in MEMBERS])
def test_member_repr_int_and_identity(name, value):
    member = getattr(RewritingStrategy, name)
    assert type(member) is RewritingStrategy
    assert repr(member) == str(member) == f"RewritingStrategy.{name}"
    assert int(member) == value
    # The same object on every access, from the class and from instances.
    assert getattr(RewritingStrategy, name) is member
    assert getattr(member, name) is member


def test_members_compare_and_hash_by_identity():
    none, greedy = getattr(RewritingStrategy, "None"), RewritingStrategy.Greedy
    assert none != greedy and greedy == greedy
    assert {none: 0, greedy: 1}[greedy] == 1
    with pytest.raises(TypeError):
        none < greedy  # noqa: B015 - no ordering


@pytest.mark.parametrize("name", ["None", "Greedy", "Other"])
def test_class_attributes_cannot_be_set_or_deleted(name):
    before = {n: getattr(RewritingStrategy, n) for n in ("None", "Greedy")}
    with pytest.raises(TypeError, match="immutable type"):
        setattr(RewritingStrategy, name, 1)
    if name in before:
        with pytest.raises(TypeError, match="immutable type"):
            delattr(RewritingStrategy, name)
    assert all(getattr(RewritingStrategy, n) is member for n, member in before.items())


def test_members_are_not_scalars(nc_ops):
    # int() is offered, but no float conversion nor index: a strategy must
    # not slip into arithmetic as the number 1.
    A = nc_ops[0]
    for operation in (lambda: A + RewritingStrategy.Greedy, lambda: float(RewritingStrategy.Greedy),
                      lambda: [0, 1][RewritingStrategy.Greedy]):
        with pytest.raises(TypeError):
            operation()

"""Threads: calls run with the GIL released, so other Python threads go on meanwhile; close()
waits for the calls under way, and every call after it is refused, never a crash."""

import pathlib
import subprocess
import threading
import time

import pytest

import quillory
from conftest import qlgen, write_source

ENTRIES = 60_000


@pytest.fixture(scope="module")
def large(tmp_path_factory: pytest.TempPathFactory) -> pathlib.Path:
    source = tmp_path_factory.mktemp("large") / "large.txt"
    entries = [
        (f"word{i:06d}".encode(), f"definition {i} ".encode() * 12) for i in range(ENTRIES)
    ]
    write_source(source, entries, b"Large", b"Many entries")
    subprocess.run([qlgen(), str(source)], check=True, capture_output=True)
    return source.with_name("large.txt.dql")


def test_python_threads_run_while_a_call_is_under_way(large: pathlib.Path) -> None:
    with quillory.open(large) as d:
        span: list[float] = []

        def verify() -> None:
            span.append(time.perf_counter())
            d.verify()
            span.append(time.perf_counter())

        ticks: list[float] = []
        worker = threading.Thread(target=verify)
        worker.start()
        while worker.is_alive():
            ticks.append(time.perf_counter())
        worker.join()
        start, end = span
        # Held through the call, the GIL would let no tick in between its start and end.
        inside = [t for t in ticks if start < t < end]
        assert len(inside) > 100, f"{len(inside)} ticks in {end - start:.3f} s"


def test_close_waits_for_calls_and_later_calls_are_refused(large: pathlib.Path) -> None:
    d = quillory.open(large)
    expected = d.search("definition 59999 ")
    assert len(expected) == 1
    outcomes: list[str] = []

    def search_until_closed() -> None:
        while True:
            try:
                got = d.search("definition 59999 ")
            except ValueError as closed:
                assert "closed" in str(closed)
                outcomes.append("refused")
                return
            assert [h.headword for h in got] == [h.headword for h in expected]
            outcomes.append("answered")

    workers = [threading.Thread(target=search_until_closed) for _ in range(3)]
    for worker in workers:
        worker.start()
    while outcomes.count("answered") < 3:
        time.sleep(0.001)
    d.close()
    for worker in workers:
        worker.join()
    assert outcomes.count("refused") == 3
    assert d.closed


def test_threads_reading_at_once_get_what_one_thread_gets(large: pathlib.Path) -> None:
    with quillory.open(large) as d:
        words = [f"word{i:06d}" for i in range(0, ENTRIES, 97)]
        alone = {w: d[w] for w in words}
        results: list[dict[str, list[str]]] = []

        def read() -> None:
            results.append({w: d[w] for w in words})

        workers = [threading.Thread(target=read) for _ in range(4)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        assert results == [alone] * 4


def test_a_call_under_way_when_close_comes_ends_whole(large: pathlib.Path) -> None:
    # Had close() not waited, the verification would read an unmapped file (a crash) or freed
    # memory. A call caught before it entered the library is refused instead, and one that ended
    # before close() proves nothing: try until one is under way.
    for attempt in range(20):
        d = quillory.open(large)
        started = threading.Event()
        summaries: list[quillory.VerifySummary] = []
        errors: list[BaseException] = []

        def verify() -> None:
            started.set()
            try:
                summaries.append(d.verify())
            except BaseException as error:
                errors.append(error)

        worker = threading.Thread(target=verify)
        worker.start()
        started.wait()
        time.sleep(0.002 * attempt)
        under_way = worker.is_alive()
        d.close()
        worker.join()
        if errors:
            assert isinstance(errors[0], ValueError), errors[0]
            continue
        assert summaries[0].entry_count == ENTRIES
        if under_way:
            return
    pytest.fail("no call was ever under way when close() came")

from tests.bench import bench


def test_the_benchmark_runs():
    figures = bench.measure(bench.SIZES[0])
    assert 0 < figures["bare decode"] < figures["boot"] < 2 * figures["bare decode"]

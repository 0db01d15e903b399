"""The benchmarks' load comes from one address (127.0.0.1), which qlserve's per-address caps
(max-clients-per-address, http-max-clients-per-address, max-scans-per-address) would hold to a
share of the server: the configuration lines that lift them, for a build that has them (an
earlier one does not, and would refuse the lines)."""


def uncapped(qlserve):
    with open(qlserve, "rb") as program:
        if b"max-scans-per-address" not in program.read():
            return ""
    return ("max-clients-per-address 1000000\nhttp-max-clients-per-address 1000000\n"
            "max-scans-per-address 1000000\n")

# The matching pass is measured in replay_bench (stocks.cmake).

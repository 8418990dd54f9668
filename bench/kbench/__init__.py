"""The benchmark runner's parts: process-tree accounting, the session it runs
in, the dev service client, the three programs, statistics and the report."""

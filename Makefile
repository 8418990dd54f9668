# The two everyday commands; the scripts do the work.
.PHONY: run test setup packages

run:
	scripts/run.sh

test:
	scripts/test.sh

setup:
	scripts/setup.sh

# The Debian package and the portable tarball of the release configuration,
# in build/release/packages.
packages:
	cmake --workflow --preset release

.PHONY: run test build
run:
	bash tools/play.sh
test:
	bash tools/test.sh
build:
	bash tools/setup.sh && bash tools/build.sh

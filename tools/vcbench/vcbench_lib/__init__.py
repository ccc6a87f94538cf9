"""vcbench: benchmark campaigns for vertex-cover solvers (instances x seeds).

The package follows a campaign's life: `instances` (what to run), `campaign`
(the results folder and the state of its tasks), `launch` (GNU parallel or
Slurm), `report` (tables), `plots` (figures) and `cli` (the commands).
"""

# Kept equal to the project version in the top-level CMakeLists.txt (a test
# compares them).
__version__ = "0.1.0"

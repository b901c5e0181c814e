"""Local stand-in for the national MDF-e authoriser (layout 3.00, road modal)."""

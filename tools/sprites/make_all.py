"""Writes every sprite into assets/sprites (run from anywhere)."""
import avatars
import boards
import cities
import pieces
import ui

if __name__ == "__main__":
    for m in (boards, pieces, avatars, ui, cities):
        m.main()

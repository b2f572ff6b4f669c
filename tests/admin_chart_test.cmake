# Runs the built orgtree-admin's chart command and reads what it wrote with
# poppler's pdftotext.
add_dependencies(${name} orgtree_admin)

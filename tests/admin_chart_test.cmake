# Runs the built orgtree-admin's chart command and reads what it wrote with
# poppler's pdftotext.
add_dependencies(${name} orgtree_admin orgtree_staff_pdf)
target_link_libraries(${name} PRIVATE orgtree_hierarchy)

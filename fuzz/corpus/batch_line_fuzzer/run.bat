Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "cmd=_xclick,business=seller@example.com,item_name=Tea, green,item_number=T2,amount=19.95,no_shipping=2,no_note=1,currency_code=EUR,lc=US,return= https://example.com/ok,cancel_return=,bn=PP-BuyNowBF,cert_id=ABC123" "Tea, green.htm"

